#pragma once

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "platform/core/UserDefaults.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>

namespace quillmar::test {

// Starts the application through its own start-up code, as quillmar does, in
// a home folder of its own (HOME and the XDG folders point into a temporary
// folder, so the user defaults, the notes folder and the application data
// start empty) on the offscreen platform. Alerts and questions are collected
// instead of shown. The application quits at the end of each test.
class ApplicationFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the start-up with the files handed in at launch; set user
    // defaults and files before it.
    AppDelegate& launch(const QList<QUrl>& files = {}, AppDelegate::Options options = {});
    // The termination steps, as on a quit; the window stays for checks.
    void quit();
    // Quits, then starts the application again in the same home folder, as
    // a person's next launch.
    AppDelegate& relaunch(const QList<QUrl>& files = {});

    AppDelegate& app() const { return *app_; }
    MainWindow& window() const { return app_->window(); }
    // The views installed in the three panes.
    QWidget* leftPane() const { return MainWindow::installedView(window().leftView()); }
    QWidget* mainPane() const { return MainWindow::installedView(window().mainView()); }
    QWidget* rightPane() const { return MainWindow::installedView(window().rightView()); }

    // The user defaults of this home folder.
    static std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }
    QString homePath() const { return home_.path(); }
    // The default notes folder, ~/Documents/Quillmar.
    QString notesFolder() const { return home_.path() + QStringLiteral("/Documents/Quillmar"); }
    // Writes a file below the home folder, creating its folders; its URL.
    QUrl writeFile(const QString& relativePath, const QByteArray& bytes) const;

    // Message and informative text of every alert, in order.
    QList<std::pair<QString, QString>> alerts;
    // Message and informative text of every question whether to quit
    // without edits that could not be saved, in order, and the answer given
    // (true: quit without them).
    QList<std::pair<QString, QString>> quitQuestions;
    bool quitsWithoutUnsavedEdits = false;

private:
    QTemporaryDir home_;
    QList<std::pair<QByteArray, std::optional<QByteArray>>> savedEnvironment_;
    std::unique_ptr<AppDelegate> app_;
};

// The bytes of the file at path or url; empty when it cannot be read.
QByteArray readFile(const QString& path);
QByteArray readFile(const QUrl& url);
// Whether text holds each of words, in their order.
testing::AssertionResult holdsInOrder(const QString& text, const QStringList& words);

} // namespace quillmar::test

/*
 * Tests how interface fonts follow the font option and base size in the settings, and how they are
 * applied to a widget tree. The fixture puts a UserDefaults store in a temporary folder in place
 * for each test, so that what one test sets does not reach the next. The system families are asked
 * of QFontDatabase at run time, whereas the named DejaVu families have to be installed where the
 * tests run.
 */
#include "platform/core/UserDefaults.h"
#include "storage/Settings.h"
#include "storage/StringHelper.h"
#include "support/TestSupport.h"
#include "theme/InterfaceFontTextView.h"
#include "theme/InterfaceFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using Option = Settings::InterfaceFontOption;

const QString installedFamily = QStringLiteral("DejaVu Serif");
const QString monospacedFamily = QStringLiteral("DejaVu Sans Mono");

class InterfaceFontsTests : public testing::Test {
protected:
    InterfaceFontsTests() {
        UserDefaults::setStandard(std::make_shared<UserDefaults>(folder_.filePath("d.json")));
    }
    // This body runs before folder_ is destroyed, so the store stops being the standard one while
    // its folder still exists.
    ~InterfaceFontsTests() override { UserDefaults::setStandard(nullptr); }

    static QString systemFamily() {
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    static QString systemMonospacedFamily() {
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }

    test::TemporaryFolder folder_;
};

TEST_F(InterfaceFontsTests, ScalesDesignSizeByTheBaseSize) {
    EXPECT_DOUBLE_EQ(interfaceFont(Option::systemDefault(), 13, QFont::Normal).pointSizeF(), 13);
    Settings::setInterfaceBaseFontSize(16);
    // At base size 16 a design size of 11 becomes 11 * 16 / 13, about 13.54 points. At the default
    // base, as the check above shows, 13 stays 13.
    EXPECT_NEAR(interfaceFont(Option::systemDefault(), 11, QFont::Normal).pointSizeF(),
                11.0 * 16 / 13, 0.01);
}

TEST_F(InterfaceFontsTests, SystemFontsSnapTheWeight) {
    const std::pair<QFont::Weight, QFont::Weight> cases[] = {
        {QFont::Thin, QFont::Normal},       {QFont::Medium, QFont::Normal},
        {QFont::DemiBold, QFont::DemiBold}, {QFont::Bold, QFont::Bold},
        {QFont::ExtraBold, QFont::Bold},    {QFont::Black, QFont::Bold},
    };
    // System fonts come out as Normal, DemiBold or Bold: Thin is raised to Normal, Medium lowered
    // to it, and ExtraBold and Black are brought down to Bold.
    for (const auto& [asked, snapped] : cases) {
        EXPECT_EQ(interfaceFont(Option::systemDefault(), 13, asked).weight(), snapped) << asked;
    }
    const QFont monospaced = interfaceFont(Option::systemMonospaced(), 13, QFont::Medium);
    EXPECT_EQ(monospaced.family(), systemMonospacedFamily());
    EXPECT_EQ(monospaced.weight(), QFont::Normal);
}

TEST_F(InterfaceFontsTests, FamilyFontsKeepTheirWeightAndMissingFamiliesFallBack) {
    const QFont bold = interfaceFont(Option::family(installedFamily), 13, QFont::Bold);
    EXPECT_EQ(bold.family(), installedFamily);
    EXPECT_EQ(bold.weight(), QFont::Bold);
    const QFont light = interfaceFont(Option::family(installedFamily), 13, QFont::Light);
    EXPECT_EQ(light.weight(), QFont::Light);

    // A family that is not installed gives the system font together with its weight rule, so
    // ExtraBold turns into Bold instead of being kept.
    const QFont missing = interfaceFont(Option::family("No Such Family"), 13, QFont::ExtraBold);
    EXPECT_EQ(missing.family(), systemFamily());
    EXPECT_EQ(missing.weight(), QFont::Bold);
}

TEST_F(InterfaceFontsTests, MatchingKeepsKindAndScalesPointSize) {
    Settings::setInterfaceFontOption(Option::family(installedFamily));
    QFont source("DejaVu Sans", 10);
    source.setItalic(true);
    source.setWeight(QFont::DemiBold);
    // The settings supply the family and the source font the rest: 10 points at scale 2.0 give 20,
    // with slant and weight carried over.
    const QFont matched = interfaceFont(source, 2.0);
    EXPECT_EQ(matched.family(), installedFamily);
    EXPECT_DOUBLE_EQ(matched.pointSizeF(), 20);
    EXPECT_TRUE(matched.italic());
    EXPECT_EQ(matched.weight(), QFont::DemiBold);

    Settings::setInterfaceFontOption(Option::systemDefault());
    // With the system font chosen, a matched font has its weight snapped too: Black becomes Bold,
    // while the italic survives.
    source.setWeight(QFont::Black);
    const QFont system = interfaceFont(source, 1.0);
    EXPECT_EQ(system.family(), systemFamily());
    EXPECT_EQ(system.weight(), QFont::Bold);
    EXPECT_TRUE(system.italic());
}

TEST_F(InterfaceFontsTests, BoldAndItalicVariants) {
    Settings::setInterfaceFontOption(Option::family(installedFamily));
    const QFont regular(installedFamily, 12);
    const QFont bold = boldInterfaceFont(regular);
    EXPECT_EQ(bold.family(), installedFamily);
    EXPECT_EQ(bold.weight(), QFont::Bold);
    const QFont italic = italicInterfaceFont(regular);
    EXPECT_TRUE(italic.italic());
    EXPECT_EQ(italic.weight(), QFont::Normal);

    // Monospaced text stays monospaced whatever the interface family.
    const QFont code(monospacedFamily, 12);
    const QFont boldCode = boldInterfaceFont(code);
    // The expected family is the system's fixed-pitch one, not the family of the font passed in.
    EXPECT_EQ(boldCode.family(), systemMonospacedFamily());
    EXPECT_TRUE(StringHelper::isMonospaced(boldCode));
    EXPECT_EQ(boldCode.weight(), QFont::Bold);
    // Italic leaves monospaced text alone, so the result equals its source.
    EXPECT_EQ(italicInterfaceFont(code), code);

    Settings::setInterfaceFontOption(Option::systemDefault());
    // The family comes from the current option, even though the font passed in still names
    // installedFamily.
    EXPECT_EQ(boldInterfaceFont(regular).family(), systemFamily());
}

// Records each scale it is handed and changes no font itself, so a test can see how often it was
// called.
class FakeTextView : public QWidget, public InterfaceFontTextView {
public:
    using QWidget::QWidget;
    void applyInterfaceFont(double scale) override { scales.push_back(scale); }
    std::vector<double> scales;
};

TEST_F(InterfaceFontsTests, ReFontsAWidgetTreeOnce) {
    QWidget root;
    root.setFont(QFont("DejaVu Sans", 10));
    auto* layout = new QVBoxLayout(&root);
    auto* label = new QLabel("title");
    auto* field = new QLineEdit;
    field->setFont(QFont("DejaVu Sans", 12));
    auto* textView = new FakeTextView;
    auto* inner = new QLabel("inside", textView);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(textView);

    // The label has no font of its own and takes 10 points from root, while the field sets 12, so
    // scale 2.0 must give 20 and 24. Were the label scaled again after inheriting root's new font,
    // it would end at 40.
    applyInterfaceFont(&root, 2.0);
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 20);
    EXPECT_DOUBLE_EQ(field->font().pointSizeF(), 24);
    EXPECT_DOUBLE_EQ(inner->font().pointSizeF(), 20);
    EXPECT_EQ(label->font().family(), systemFamily());
    // One entry means the text view was told once, and the label inside it still ended at 20
    // above.
    EXPECT_EQ(textView->scales, std::vector<double>{2.0});
}

TEST_F(InterfaceFontsTests, FeaturedAndOtherFamiliesPartitionTheInstalledOnes) {
    const QStringList featured = featuredFontFamilies();
    const QStringList others = otherFontFamilies();
    for (const QString& family : featured) {
        // Letter case is ignored so that a family listed in both under different spellings is
        // caught as well.
        EXPECT_FALSE(others.contains(family, Qt::CaseInsensitive)) << family.toStdString();
    }
    // Together with the check above, the matching total shows that no installed family is left
    // out.
    EXPECT_EQ(featured.size() + others.size(), QFontDatabase::families().size());
    EXPECT_TRUE(others.contains(installedFamily));
}

TEST_F(InterfaceFontsTests, OptionTitles) {
    // The leading blank shows that a family name is returned as given, without trimming.
    EXPECT_EQ(interfaceFontOptionTitle(Option::family(" Georgia")), " Georgia");
    EXPECT_EQ(interfaceFontOptionTitle(Option::systemDefault()), "System Default");
    EXPECT_EQ(interfaceFontOptionTitle(Option::systemMonospaced()), "System Monospaced");
}

} // namespace
} // namespace quillmar

/*
 * Runs the screen shown over locked content and collects the password, typed or released by a
 * biometric check. configure() sets the item and the lock state; appearing, activation of the
 * window or application, and the biometrics button all lead to scheduleBiometricUnlock(), after
 * which startBiometricUnlockIfNeeded() decides whether an attempt begins. The password goes to the
 * delegate, and the screen stays locked until configure() says otherwise. attemptedBiometrics_
 * keeps an attempt from repeating by itself, and requestID_ ties a reply to the attempt that is
 * still current.
 */
#include "secret/views/SecretContentViewController.h"

#include "platform/core/Dispatch.h"
#include "secret/views/BiometricGlyphView.h"
#include "secret/views/LockImageView.h"
#include "secret/views/SecretContentViewControllerDelegate.h"
#include "storage/Settings.h"
#include "theme/DynamicThemeColor.h"
#include "theme/InterfaceFonts.h"
#include "theme/NoFocusRingTextField.h"
#include "theme/SystemColors.h"
#include "theme/ThemeService.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// Sizes of the screen's parts, in points before the interface font scaling.
constexpr int artworkSize = 112;
constexpr QSize lockImageSize(78, 96);
constexpr int contentWidth = 480;
constexpr int contentSideMargin = 24;
constexpr int choiceWidth = 280;
constexpr int actionButtonHeight = 36;
// Half the button height of 36, which rounds the ends to semicircles.
constexpr int actionButtonCornerRadius = 18;
constexpr int passwordFieldHeight = 30;

QFont lockScreenFont(double size, QFont::Weight weight) {
    return interfaceFont(Settings::interfaceFontOption(), size, weight);
}

QLabel* makeWrappingLabel(const QString& text, const QFont& font) {
    // Has no parent yet; the layout that receives the label gives it one.
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    return label;
}

// A vertical stack whose arranged views are laid out without margins; hidden
// views take no room (nor spacing).
QVBoxLayout* makeStack(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A preferred width the stack keeps when there is room and gives up when
// there is not, as a width constraint of low priority.
void preferWidth(QVBoxLayout* stack, int width) {
    // The spacer has no height, so it adds only to the width the stack asks for.
    stack->addItem(new QSpacerItem(width, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
}

// Faint fills of the desktop's label colour, as behind the action buttons.
QColor quaternaryLabelColor(Appearance appearance) {
    QColor color = SystemColors::of(appearance).label;
    color.setAlphaF(0.1f);
    return color;
}

QColor systemRedColor(Appearance appearance) {
    return appearance == Appearance::dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
}

QString biometricsButtonTitle() {
    //: Secret content lock screen button; %1 is the unlock method name, such as biometrics
    return SecretContentViewController::tr("Use %1").arg(SecretPasswordMemory::unlockMethodName());
}

} // namespace

SecretContentViewController::SecretContentViewController(QObject* parent)
    : SecretContentViewController(Environment(), parent) {}

SecretContentViewController::SecretContentViewController(Environment environment, QObject* parent)
    : ViewController(parent)
    , environment_(std::move(environment)) {
    // The widgets are built here and not in loadView(), so configure() and applyTheme() have them
    // from the start.
    setUpViews();
}

SecretContentViewController::~SecretContentViewController() {
    // A late reply would find its QPointer empty and do nothing; cancelling asks the request
    // itself to stop.
    if (biometricRequest_) {
        biometricRequest_->cancel();
    }
    delete root_.data();
}

QWidget* SecretContentViewController::loadView() {
    return root_;
}

void SecretContentViewController::setUpViews() {
    root_ = new QWidget;
    // Stays hidden until configure() reports locked content.
    root_->hide();

    artworkView_ = new QWidget;
    artworkView_->setFixedSize(artworkSize, artworkSize);
    lockImageView_ = new LockImageView(artworkView_);
    // Centred across and set at the top: (112 - 78) / 2 leaves 17 on each side. The glyph of a
    // running attempt is later laid over the bottom right corner.
    lockImageView_->setGeometry((artworkSize - lockImageSize.width()) / 2, 0, lockImageSize.width(),
                                lockImageSize.height());
    //: Secret content lock screen
    lockImageView_->setAccessibleName(tr("Locked content"));

    //: Secret content lock screen
    titleLabel_ = makeWrappingLabel(tr("This content is locked."), lockScreenFont(24, QFont::Bold));
    // Empty for now: updateUnlockControls() sets the text, which depends on how far the biometric
    // attempt has come.
    subtitleLabel_ = makeWrappingLabel(QString(), lockScreenFont(15, QFont::Normal));
    setThemeColor(subtitleLabel_, DynamicThemeColor::themeSecondaryText);

    auto* field = new NoFocusRingSecureTextField;
    //: Secret content lock screen
    field->setPlaceholderText(tr("Password"));
    //: Secret content lock screen
    field->setAccessibleName(tr("Content password"));
    field->setAlignment(Qt::AlignCenter);
    field->setFont(lockScreenFont(14, QFont::Normal));
    field->setFixedHeight(passwordFieldHeight);
    connect(field, &QLineEdit::returnPressed, this, &SecretContentViewController::submitPassword);
    // textEdited comes only from the user's own edits, not from clear() or setText(), so an error
    // stays until typing resumes.
    connect(field, &QLineEdit::textEdited, this, &SecretContentViewController::hidePasswordError);
    passwordField_ = field;

    passwordErrorLabel_ = makeWrappingLabel(QString(), lockScreenFont(12, QFont::Normal));
    // Hidden, the label keeps its place, so a shown error never moves the
    // controls above it.
    QSizePolicy errorPolicy = passwordErrorLabel_->sizePolicy();
    errorPolicy.setRetainSizeWhenHidden(true);
    passwordErrorLabel_->setSizePolicy(errorPolicy);
    passwordErrorLabel_->hide();

    //: Secret content lock screen
    usePasswordButton_ = makeActionButton(tr("Use Password…"));
    connect(usePasswordButton_, &QPushButton::clicked, this,
            &SecretContentViewController::usePassword);
    //: Secret content lock screen
    unlockButton_ = makeActionButton(tr("Unlock"));
    connect(unlockButton_, &QPushButton::clicked, this,
            &SecretContentViewController::submitPassword);
    useBiometricsButton_ = new QPushButton(biometricsButtonTitle());
    useBiometricsButton_->setFlat(true);
    useBiometricsButton_->setFont(lockScreenFont(13, QFont::Normal));
    connect(useBiometricsButton_, &QPushButton::clicked, this,
            &SecretContentViewController::useBiometrics);

    passwordStack_ = new QWidget;
    QVBoxLayout* passwordLayout = makeStack(passwordStack_, 10);
    passwordLayout->addWidget(passwordField_);
    passwordLayout->addWidget(unlockButton_);
    passwordLayout->addWidget(useBiometricsButton_, 0, Qt::AlignHCenter);

    // Holds both the button that leads to the password and the password controls;
    // updateUnlockControls() shows one of the two.
    choiceStack_ = new QWidget;
    QVBoxLayout* choiceLayout = makeStack(choiceStack_, 8);
    choiceLayout->addWidget(usePasswordButton_);
    choiceLayout->addWidget(passwordStack_);
    preferWidth(choiceLayout, choiceWidth);

    contentStack_ = new QWidget(root_);
    contentStack_->setMaximumWidth(contentWidth);
    QVBoxLayout* contentLayout = makeStack(contentStack_, 0);
    contentLayout->addWidget(artworkView_, 0, Qt::AlignHCenter);
    contentLayout->addSpacing(24);
    contentLayout->addWidget(titleLabel_);
    contentLayout->addSpacing(12);
    contentLayout->addWidget(subtitleLabel_);
    contentLayout->addSpacing(24);
    contentLayout->addWidget(choiceStack_, 0, Qt::AlignHCenter);
    contentLayout->addSpacing(8);
    contentLayout->addWidget(passwordErrorLabel_);
    preferWidth(contentLayout, contentWidth);

    // The content is centred both ways, as wide as it prefers but never
    // closer than the side margin to the edges.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(contentSideMargin, 0, contentSideMargin, 0);
    row->addStretch(1);
    row->addWidget(contentStack_);
    row->addStretch(1);
    QVBoxLayout* rootLayout = makeStack(root_, 0);
    rootLayout->addStretch(1);
    rootLayout->addLayout(row);
    rootLayout->addStretch(1);
}

QPushButton* SecretContentViewController::makeActionButton(const QString& title) {
    auto* button = new QPushButton(title);
    button->setFlat(true);
    button->setFont(lockScreenFont(14, QFont::Medium));
    button->setFixedHeight(actionButtonHeight);
    return button;
}

void SecretContentViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // The key window's changes reach the view as activation events (see
    // eventFilter()); the application's come from Qt's state signal.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // Inactive, hidden and suspended all count as not active and stop a running
                // attempt.
                if (state == Qt::ApplicationActive) {
                    authenticationMayStart();
                } else {
                    applicationDidResignActive();
                }
            });
}

void SecretContentViewController::viewDidAppear() {
    scheduleBiometricUnlock();
}

void SecretContentViewController::viewWillDisappear() {
    // An attempt stopped here does not count as made, so the next appearance may start another.
    stopBiometricAttempt();
}

bool SecretContentViewController::eventFilter(QObject* watched, QEvent* event) {
    // A window passes its activation changes on to its shown widgets, so the
    // view hears exactly those of its own window.
    if (watched == root_) {
        if (event->type() == QEvent::WindowActivate) {
            authenticationMayStart();
        } else if (event->type() == QEvent::WindowDeactivate) {
            windowDidResignKey();
        }
    }
    return ViewController::eventFilter(watched, event);
}

void SecretContentViewController::applyTheme() {
    ViewController::applyTheme();
    if (!isViewLoaded()) {
        return;
    }
    const Appearance appearance = isDarkThemeActive() ? Appearance::dark : Appearance::light;
    const QColor faint = quaternaryLabelColor(appearance);
    lockImageView_->setTintColor(faint);

    // The colour and the automatic fill go together: without a background of its own, the view
    // lets what lies behind it show through.
    QPalette palette = root_->palette();
    palette.setColor(QPalette::Window, drawsBackground_ ? ThemeService::shared().color(
                                                              ThemeColorKey::commonBackground)
                                                        : QColor(Qt::transparent));
    root_->setPalette(palette);
    root_->setAutoFillBackground(drawsBackground_);

    // alpha() runs from 0 to 255, a range that rgba() accepts in a Qt style sheet.
    const QString buttonStyle = QStringLiteral("QPushButton { border: none; border-radius: %1px;"
                                               " background-color: rgba(%2, %3, %4, %5); }")
                                    .arg(actionButtonCornerRadius)
                                    .arg(faint.red())
                                    .arg(faint.green())
                                    .arg(faint.blue())
                                    .arg(faint.alpha());
    usePasswordButton_->setStyleSheet(buttonStyle);
    unlockButton_->setStyleSheet(buttonStyle);
    setFixedTextColor(passwordErrorLabel_, systemRedColor(appearance));
}

// May be called again and again. Another item, or the same one going from unlocked to locked,
// starts afresh: no attempt made, no typed text, no error. A repeat for the same locked item keeps
// the typed text and any running attempt, so a mere refresh does not disturb the user.
void SecretContentViewController::configure(bool isLocked, bool canUnlockWithBiometrics,
                                            const std::optional<QUrl>& contentURL,
                                            const std::optional<QString>& contentID) {
    // Must be worked out before the members below take the new values.
    const bool isSameItem = contentURL == contentURL_ && contentID == contentID_;
    if (!isSameItem || (isLocked && !isLocked_)) {
        cancelBiometricUnlock();
        attemptedBiometrics_ = false;
        isUsingPassword_ = !canUnlockWithBiometrics;
        passwordField_->clear();
        hidePasswordError();
    }
    contentURL_ = contentURL;
    contentID_ = contentID;
    isLocked_ = isLocked;
    canUnlockWithBiometrics_ = canUnlockWithBiometrics;
    root_->setHidden(!isLocked);

    // Needed for the same item too, when it was unlocked or lost its biometric unlock while an
    // attempt was running.
    if (!isLocked || !canUnlockWithBiometrics) {
        cancelBiometricUnlock();
        // Here the password controls are only turned on: if biometrics become available later for
        // the same locked item, they stay open.
        if (!canUnlockWithBiometrics) {
            isUsingPassword_ = true;
        }
    }
    updateUnlockControls();
    // Also called when there is nothing to start; startBiometricUnlockIfNeeded() then returns
    // without effect.
    scheduleBiometricUnlock();
}

void SecretContentViewController::updateUnlockControls() {
    const QString name = SecretPasswordMemory::unlockMethodName();
    // True while an attempt is running or still to come. Once one has failed, attemptedBiometrics_
    // is set and no request runs, so the text names the password alone.
    if (canUnlockWithBiometrics_ && (isBiometricRequestRunning() || !attemptedBiometrics_)) {
        subtitleLabel_->setText(
            //: Secret content lock screen; %1 is the unlock method name, such as biometrics
            tr("Use %1 or enter your content password to view this content.").arg(name));
    } else {
        //: Secret content lock screen
        subtitleLabel_->setText(tr("Enter your content password to view this content."));
    }
    passwordStack_->setHidden(!isUsingPassword_);
    usePasswordButton_->setHidden(isUsingPassword_);
    useBiometricsButton_->setText(biometricsButtonTitle());
    // Offers another try after an attempt has ended. The button sits in the password stack, so it
    // is seen only while that stack is shown as well.
    useBiometricsButton_->setVisible(canUnlockWithBiometrics_ && !isBiometricRequestRunning() &&
                                     attemptedBiometrics_);
    for (QWidget* control :
         {static_cast<QWidget*>(passwordField_), static_cast<QWidget*>(usePasswordButton_),
          static_cast<QWidget*>(unlockButton_), static_cast<QWidget*>(useBiometricsButton_)}) {
        control->setEnabled(isLocked_);
    }
}

bool SecretContentViewController::isApplicationActive() const {
    // The environment may supply its own answer; without one, Qt's application state decides.
    return environment_.applicationIsActive
               ? environment_.applicationIsActive()
               : QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool SecretContentViewController::isInKeyWindow() const {
    const QWidget* window = root_->window();
    return window->isVisible() && window->isActiveWindow();
}

// Asked when a reply arrives. isHidden() tells only whether the view itself was hidden;
// isInKeyWindow() covers the window around it.
bool SecretContentViewController::canPresentBiometricPrompt() const {
    return isLocked_ && !root_->isHidden() && isApplicationActive() && isInKeyWindow();
}

// The conditions are tested when the task runs and not here, so callers may schedule freely: the
// first task that starts an attempt sets attemptedBiometrics_, and the others return. The QPointer
// covers a controller destroyed before its task runs.
void SecretContentViewController::scheduleBiometricUnlock() {
    dispatch::runOnMainThread([self = QPointer(this)] {
        if (self) {
            self->startBiometricUnlockIfNeeded();
        }
    });
}

void SecretContentViewController::startBiometricUnlockIfNeeded() {
    // isVisible() also holds the ancestors and the window to being shown.
    if (!isLocked_ || !root_->isVisible() || !isApplicationActive() || !isInKeyWindow() ||
        !canUnlockWithBiometrics_ || attemptedBiometrics_ || isBiometricRequestRunning() ||
        !contentURL_ || !contentID_) {
        return;
    }
    // Set before the request starts and left set when it fails, so that returning to the window
    // does not bring up the prompt again unasked.
    attemptedBiometrics_ = true;
    auto* glyph = new BiometricGlyphView(artworkView_);
    // Puts the glyph in the bottom right corner: 112 - 32 gives 80 in both directions.
    glyph->move(artworkView_->width() - glyph->width(), artworkView_->height() - glyph->height());
    glyph->show();
    authenticationView_ = glyph;

    // The URL and the content ID cannot tell two attempts for the same item apart, so each attempt
    // gets an identifier of its own.
    const QUuid requestID = QUuid::createUuid();
    requestID_ = requestID;
    // The double call on biometrics fetches the context factory and then runs it for this attempt.
    // The callback holds copies of the item's URL and ID, to be compared with those current when
    // the reply comes.
    biometricRequest_ = SecretContentBiometricRequest::unlockWithBiometrics(
        environment_.passwordMemory, contentURL_->toLocalFile(),
        //: Touch ID prompt reason
        tr("Unlock this secret content."), environment_.passwordMemory.biometrics()(),
        [self = QPointer(this), requestID, url = *contentURL_,
         id = *contentID_](const SecretContentBiometricRequest::Result& result) {
            if (self) {
                self->handleBiometricResult(result, requestID, url, id);
            }
        });
}

void SecretContentViewController::handleBiometricResult(
    const SecretContentBiometricRequest::Result& result, const QUuid& requestID,
    const QUrl& contentURL, const QString& contentID) {
    // A reply of a cancelled or replaced attempt, or for another item, or one
    // the screen can no longer show, changes nothing.
    if (requestID_ != requestID || contentURL_ != contentURL || contentID_ != contentID ||
        !canPresentBiometricPrompt()) {
        return;
    }
    // Ends the attempt first: with requestID_ cleared a second reply is refused, the glyph goes,
    // and updateUnlockControls() no longer sees a request.
    cancelBiometricUnlock();
    if (!result) {
        // Whatever the failure, the user is taken to the password field; attemptedBiometrics_
        // stays true, which brings up the button for another try.
        isUsingPassword_ = true;
        hidePasswordError();
        updateUnlockControls();
        resumeUnlock();
        // A cancellation was the user's own choice, so it leads to the password without an error
        // text. The text is set last because hidePasswordError() above would clear it.
        if (!isUserCancellation(result.error())) {
            showPasswordError(
                //: Secret content lock screen; %1 is the unlock method name, such as biometrics
                tr("%1 couldn’t unlock this content. Enter your password.")
                    .arg(SecretPasswordMemory::unlockMethodName()));
        }
        return;
    }
    updateUnlockControls();
    // The delegate decides what becomes of the password; nothing here marks the content as
    // unlocked.
    if (delegate_) {
        delegate_->secretContentViewControllerDidProvidePassword(this, *result);
    }
}

void SecretContentViewController::cancelBiometricUnlock() {
    // Cleared before cancel(), so a reply sent during the cancellation matches no attempt and is
    // ignored.
    requestID_.reset();
    // The member is emptied first, so code reached from cancel() finds no request in it. With no
    // attempt running there is nothing to cancel, and configure() can call this in any state.
    if (const auto request = std::exchange(biometricRequest_, nullptr)) {
        request->cancel();
    }
    delete authenticationView_.data();
}

// For interruptions from outside, such as a window losing activation. The stopped attempt does not
// count, so the next activation starts another; an attempt that had already failed stays counted
// and is not repeated.
void SecretContentViewController::stopBiometricAttempt() {
    if (isBiometricRequestRunning()) {
        cancelBiometricUnlock();
        attemptedBiometrics_ = false;
    }
}

// Goes on in the way currently chosen: the focus for the password field, or a biometric attempt if
// the conditions for one hold.
void SecretContentViewController::resumeUnlock() {
    if (isUsingPassword_) {
        dispatch::runOnMainThread([self = QPointer(this)] {
            if (self) {
                self->focusPasswordField();
            }
        });
    } else {
        scheduleBiometricUnlock();
    }
}

void SecretContentViewController::focusPasswordField() {
    // The state may have changed between the scheduling and this call, so it is looked at here; a
    // field that already has the focus is left alone.
    if (isLocked_ && isUsingPassword_ && !root_->isHidden() && !passwordField_->hasFocus()) {
        passwordField_->setFocus(Qt::OtherFocusReason);
    }
}

// A running attempt is not cancelled: the reader can still unlock the content while the password
// field is open.
void SecretContentViewController::usePassword() {
    isUsingPassword_ = true;
    hidePasswordError();
    updateUnlockControls();
    resumeUnlock();
}

void SecretContentViewController::useBiometrics() {
    if (!isLocked_ || !canUnlockWithBiometrics_ || isBiometricRequestRunning()) {
        return;
    }
    // Takes back the mark of the earlier attempt, which would otherwise make
    // startBiometricUnlockIfNeeded() return at once.
    attemptedBiometrics_ = false;
    hidePasswordError();
    updateUnlockControls();
    scheduleBiometricUnlock();
}

// Runs for the "Unlock" button and for Return in the field. Beyond refusing an empty text it does
// not check the password: the delegate receives it as typed, spaces included.
void SecretContentViewController::submitPassword() {
    if (!isLocked_ || !isUsingPassword_) {
        return;
    }
    hidePasswordError();
    const QString password = passwordField_->text();
    if (password.isEmpty()) {
        //: Secret content lock screen
        showPasswordError(tr("Enter the content password."));
        isUsingPassword_ = true;
        updateUnlockControls();
        return;
    }
    if (delegate_) {
        delegate_->secretContentViewControllerDidProvidePassword(this, password);
    }
}

void SecretContentViewController::hidePasswordError() {
    passwordErrorLabel_->clear();
    passwordErrorLabel_->hide();
}

void SecretContentViewController::showPasswordError(const QString& text) {
    passwordErrorLabel_->setText(text);
    passwordErrorLabel_->show();
}

// Window and application become active in separate events. If the first finds the other condition
// still unmet, no attempt starts and none is counted, so the second can start it.
void SecretContentViewController::authenticationMayStart() {
    scheduleBiometricUnlock();
}

void SecretContentViewController::applicationDidResignActive() {
    stopBiometricAttempt();
}

// Handled apart from the application's state, since the window can lose activation to another
// window of the same application.
void SecretContentViewController::windowDidResignKey() {
    stopBiometricAttempt();
}

} // namespace quillmar

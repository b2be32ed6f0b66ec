/*
 * Plays one media file, with the player's signals driving the controls. A click or a slider drag
 * goes to the player, and the button's icon, the slider and the video area follow what the player
 * reports back. The source is set last in the constructor, once those connections exist.
 */
#include "documents/MediaPreviewWidget.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace quillmar {

MediaPreviewWidget::MediaPreviewWidget(const QUrl& url, QWidget* parent)
    : QWidget(parent)
    , player_(new QMediaPlayer(this))
    , audioOutput_(new QAudioOutput(this))
    , videoWidget_(new QVideoWidget(this))
    , playButton_(new QToolButton(this))
    , positionSlider_(new QSlider(Qt::Horizontal, this)) {
    player_->setAudioOutput(audioOutput_);
    player_->setVideoOutput(videoWidget_);
    // Hidden until the player reports video, so an audio file shows just the controls.
    videoWidget_->setVisible(false);

    auto* controls = new QHBoxLayout;
    controls->addWidget(playButton_);
    controls->addWidget(positionSlider_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(videoWidget_, 1);
    layout->addStretch();
    layout->addLayout(controls);

    connect(playButton_, &QToolButton::clicked, this, &MediaPreviewWidget::togglePlayback);
    connect(player_, &QMediaPlayer::playbackStateChanged, this,
            &MediaPreviewWidget::updatePlayButton);
    connect(player_, &QMediaPlayer::hasVideoChanged, videoWidget_, &QWidget::setVisible);
    // Positions are in milliseconds; a slider's int holds 24 days of them.
    connect(player_, &QMediaPlayer::durationChanged, this,
            [this](qint64 duration) { positionSlider_->setRange(0, static_cast<int>(duration)); });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // While the user drags the handle, playback must not pull it back.
        if (!positionSlider_->isSliderDown()) {
            positionSlider_->setValue(static_cast<int>(position));
        }
    });
    // sliderMoved comes from dragging, not from setValue(), so position updates from the player do
    // not seek it again.
    connect(positionSlider_, &QSlider::sliderMoved, player_, &QMediaPlayer::setPosition);

    // No state change has been signalled yet, so the first icon is set by hand.
    updatePlayButton();
    player_->setSource(url);
}

MediaPreviewWidget::~MediaPreviewWidget() {
    // The child widgets still exist here, so the button update this may trigger is valid.
    player_->stop();
}

void MediaPreviewWidget::togglePlayback() {
    if (player_->playbackState() == QMediaPlayer::PlayingState) {
        player_->pause();
    } else {
        player_->play();
    }
}

// Reads the player's state instead of counting clicks, so playback that ends by itself also brings
// back the play icon.
void MediaPreviewWidget::updatePlayButton() {
    if (player_->playbackState() == QMediaPlayer::PlayingState) {
        playButton_->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
        //: File preview: button that pauses an audio or video file
        playButton_->setAccessibleName(tr("Pause"));
    } else {
        playButton_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        //: File preview: button that plays an audio or video file
        playButton_->setAccessibleName(tr("Play"));
    }
}

} // namespace quillmar

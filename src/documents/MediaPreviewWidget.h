#pragma once

#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoWidget;

namespace quillmar {

// An audio or video file with a play/pause button and a position slider. It
// never starts by itself; the video area shows only while the file has video.
// Playback stops when the widget goes away.
class MediaPreviewWidget : public QWidget {
    Q_OBJECT
public:
    explicit MediaPreviewWidget(const QUrl& url, QWidget* parent = nullptr);
    ~MediaPreviewWidget() override;

    QMediaPlayer* player() const { return player_; }
    QToolButton* playButton() const { return playButton_; }

private:
    void togglePlayback();
    void updatePlayButton();

    QMediaPlayer* player_;
    QAudioOutput* audioOutput_;
    QVideoWidget* videoWidget_;
    QToolButton* playButton_;
    QSlider* positionSlider_;
};

} // namespace quillmar

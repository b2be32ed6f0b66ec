/*
 * Checks where a tinted template image is drawn and how images are obtained by name or from an
 * SVG. The drawing test makes a black mask, renders the view into a transparent image and measures
 * the box around the pixels that carry the tint.
 */
#include "theme/TemplateImageView.h"

#include <QImage>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// A fully inked square of side points, drawn at twice the resolution.
TemplateImage inkedSquare(int side) {
    QImage mask(QSize(2 * side, 2 * side), QImage::Format_ARGB32_Premultiplied);
    // With side 10 the mask has 20 by 20 pixels; the ratio makes it count as 10 by 10 points
    // again.
    mask.setDevicePixelRatio(2);
    mask.fill(Qt::black);
    return TemplateImage(std::move(mask));
}

// The bounding box of the pixels the view painted in the tint.
QRect tintedInk(TemplateImageView& view, const QColor& tint) {
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    view.render(&image);
    QRect ink;
    // The colour must match exactly, so a background or a blended edge pixel doesn't widen the
    // box.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == tint)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST(TemplateImageViewTests, DrawsTheImageCentredInTheTintAtItsOwnOrFittedSize) {
    const QColor tint(0x708090);
    TemplateImageView view;
    view.resize(40, 20);
    view.setImage(inkedSquare(10));
    view.setContentTintColor(tint);
    // The 10 point square leaves 30 by 10 points over, and half of that on each side is 15 and 5.
    EXPECT_EQ(tintedInk(view, tint), QRect(15, 5, 10, 10)) << "own size";

    view.setScalesImage(true);
    // The factor is the smaller of 40/10 and 20/10, so the square grows to 20 points and starts at
    // (40 - 20) / 2 = 10.
    EXPECT_EQ(tintedInk(view, tint), QRect(10, 0, 20, 20)) << "fitted, keeping the aspect";

    view.setImage(TemplateImage());
    EXPECT_TRUE(tintedInk(view, tint).isNull()) << "no image draws nothing";
}

TEST(TemplateImageViewTests, SvgImagesKeepTheirSizeAndNamedOnesTheirName) {
    const TemplateImage tick =
        TemplateImage::named(QStringLiteral("checkboxSmallTemplate"), QSizeF(12, 12));
    EXPECT_EQ(tick.name(), QStringLiteral("checkboxSmallTemplate"));
    EXPECT_EQ(tick.size(), QSizeF(12, 12));

    const TemplateImage glass =
        TemplateImage::fromSvg(QStringLiteral(":/icons/magnifyingglass.svg"), QSizeF(24, 24));
    EXPECT_FALSE(glass.isNull());
    EXPECT_EQ(glass.size(), QSizeF(24, 24));

    EXPECT_TRUE(TemplateImage::named(QStringLiteral("noSuchImage"), QSizeF(12, 12)).isNull());
}

} // namespace
} // namespace quillmar

/*
 * Declares the JSON forms of the image records and writes edit and variation requests as form
 * data. Both encode methods turn their members into entries, passing optional ones through raw or
 * text, and hand the list to MultipartFormDataBodyBuilder, which drops entries without a value.
 * The order of the entries is therefore the order of the parts in the body. The enum strings
 * declared here serve the JSON fields and, through rawValue, the form parts alike.
 */
#include "llm/endpoints/ImagesQuery.h"

#include "llm/endpoints/MultipartFormData.h"
#include "llm/wire/Declare.h"
#include "llm/wire/Wire.h"

namespace quillmar {

using namespace wire;

using Entry = MultipartFormDataEntry;

namespace {

// Turns an optional enum into the wire string of its case, so Size::_1792_1024 becomes
// "1792x1024". An unset value stays unset, which makes the builder leave out the part.
template <class E> std::optional<Entry::Value> raw(const std::optional<E>& value) {
    if (!value)
        return std::nullopt;
    return rawValue(*value);
}

// Passes a value on by its own type: a QString or qint64 picks the matching alternative of
// Entry::Value, so n = 2 is later written as "2".
template <class T> std::optional<Entry::Value> text(const std::optional<T>& value) {
    if (!value)
        return std::nullopt;
    return *value;
}

} // namespace

const EnumCodec& wireCodec(ImagesQuery::ResponseFormat) {
    static const auto codec =
        stringEnum<ImagesQuery::ResponseFormat>("ResponseFormat", {"url", "b64_json"});
    return codec;
}

const EnumCodec& wireCodec(ImagesQuery::Style) {
    static const auto codec = stringEnum<ImagesQuery::Style>("Style", {"natural", "vivid"});
    return codec;
}

const EnumCodec& wireCodec(ImagesQuery::Quality) {
    static const auto codec =
        stringEnum<ImagesQuery::Quality>("Quality", {"standard", "hd", "high", "medium", "low"});
    return codec;
}

// The strings follow the order of the enum's cases. A case added in the middle without its string
// at the same place would shift the meaning of the later ones.
const EnumCodec& wireCodec(ImagesQuery::Size) {
    static const auto codec =
        stringEnum<ImagesQuery::Size>("Size", {"256x256", "512x512", "1024x1024", "1792x1024",
                                               "1024x1792", "1536x1024", "1024x1536", "auto"});
    return codec;
}

// Both alternatives have the type Base64Data, so the bytes must be fetched by index; std::get by
// type would not compile here. The reference points into this object and must not outlive it.
const QByteArray& ImagesQuery::InputImage::data() const {
    return isPng() ? std::get<0>(value).bytes : std::get<1>(value).bytes;
}

// Reports the kind chosen when the image was built; the bytes are not inspected.
QString ImagesQuery::InputImage::contentType() const {
    return isPng() ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

const Codec& ImagesQuery::InputImage::wireCodec() {
    // The names must keep the variant's order, png at index 0 and jpeg at index 1, because isPng
    // tests only the index.
    static const auto codec = keyed<&InputImage::value>("InputImage", {"png", "jpeg"});
    return codec;
}

const Codec& ImagesQuery::wireCodec() {
    using R = ImagesQuery;
    static const RecordCodec codec(
        "ImagesQuery",
        {field<&R::model>("model"), field<&R::prompt>("prompt"), field<&R::n>("n"),
         field<&R::size>("size"), field<&R::user>("user"), field<&R::style>("style"),
         field<&R::responseFormat>("response_format"), field<&R::quality>("quality")});
    return codec;
}

QByteArray ImageEditsQuery::encode(const QString& boundary) const {
    // The mask entry has a file name in any case, so it is the missing bytes alone that make the
    // builder skip it when no mask is set.
    std::vector<Entry> entries{
        Entry::file(QStringLiteral("mask"), QStringLiteral("mask.png"),
                    mask ? std::optional(mask->bytes) : std::nullopt, QStringLiteral("image/png")),
        Entry::string(QStringLiteral("model"), text(model)),
        Entry::string(QStringLiteral("response_format"), raw(responseFormat)),
        Entry::string(QStringLiteral("user"), text(user)),
        Entry::string(QStringLiteral("prompt"), prompt),
        Entry::string(QStringLiteral("n"), text(n)),
        Entry::string(QStringLiteral("size"), raw(size)),
        Entry::string(QStringLiteral("quality"), raw(quality))};
    // An empty list also takes the else branch, where the loop adds nothing, so the body then has
    // no image part. Two images give "tmpfile0" and "tmpfile1", both under "image[]".
    if (images.size() == 1) {
        entries.push_back(Entry::file(QStringLiteral("image"), QStringLiteral("image.png"),
                                      images.front().data(), QStringLiteral("image/png")));
    } else {
        for (size_t index = 0; index < images.size(); ++index)
            entries.push_back(Entry::file(QStringLiteral("image[]"),
                                          QStringLiteral("tmpfile%1").arg(index),
                                          images[index].data(), images[index].contentType()));
    }
    return MultipartFormDataBodyBuilder(boundary, std::move(entries)).buildBody();
}

const Codec& ImageEditsQuery::wireCodec() {
    using R = ImageEditsQuery;
    static const RecordCodec codec(
        "ImageEditsQuery",
        {field<&R::images>("images"), field<&R::mask>("mask"), field<&R::prompt>("prompt"),
         field<&R::model>("model"), field<&R::n>("n"), field<&R::responseFormat>("response_format"),
         field<&R::quality>("quality"), field<&R::size>("size"), field<&R::user>("user")});
    return codec;
}

QByteArray ImageVariationsQuery::encode(const QString& boundary) const {
    // The image part is written in any case, since its name and bytes are both given. Here size is
    // a QString and goes through text; in an edit it is an enum and needs raw.
    return MultipartFormDataBodyBuilder(
               boundary, {Entry::file(QStringLiteral("image"), QStringLiteral("image.png"),
                                      image.bytes, QStringLiteral("image/png")),
                          Entry::string(QStringLiteral("model"), text(model)),
                          Entry::string(QStringLiteral("response_format"), raw(responseFormat)),
                          Entry::string(QStringLiteral("user"), text(user)),
                          Entry::string(QStringLiteral("n"), text(n)),
                          Entry::string(QStringLiteral("size"), text(size))})
        .buildBody();
}

const Codec& ImageVariationsQuery::wireCodec() {
    using R = ImageVariationsQuery;
    static const RecordCodec codec("ImageVariationsQuery",
                                   {field<&R::image>("image"), field<&R::model>("model"),
                                    field<&R::n>("n"), field<&R::responseFormat>("response_format"),
                                    field<&R::size>("size"), field<&R::user>("user")});
    return codec;
}

const Codec& ImagesResult::Image::wireCodec() {
    // The member for "b64_json" is a QString, not a Base64Data, so decoding leaves the Base64 text
    // as it is and a caller who wants the bytes has to convert it.
    static const RecordCodec codec("Image", {field<&Image::b64Json>("b64_json"),
                                             field<&Image::revisedPrompt>("revised_prompt"),
                                             field<&Image::url>("url")});
    return codec;
}

const Codec& ImagesResult::wireCodec() {
    static const RecordCodec codec("ImagesResult", {field<&ImagesResult::created>("created"),
                                                    field<&ImagesResult::data>("data")});
    return codec;
}

} // namespace quillmar

#include "Widgets/WidgetManifest.h"

#include <algorithm>
#include <cmath>

// Reads the command's inputs from two places: keywords in "inputTypes" and the members of "parameterSchema"
// (its "properties" object when it has one, else its top level). Every lookup is exact and case-sensitive.
WidgetInputCapabilities WidgetCommand::inputCapabilities() const
{
    const auto properties = parameterSchema.constFind(QStringLiteral("properties"));
    const JSONValue::Object &fields =
        properties != parameterSchema.constEnd() && properties->type() == JSONValue::Type::object ? properties->object()
                                                                                                  : parameterSchema;
    const auto hasField = [&fields](const char *name) { return fields.contains(QLatin1String(name)); };
    const auto hasKeyword = [this](std::initializer_list<const char *> words) {
        return std::any_of(words.begin(), words.end(),
                           [this](const char *word) { return inputTypes.contains(QLatin1String(word)); });
    };

    WidgetInputCapabilities capabilities;
    capabilities.acceptsPrompt = hasField("prompt") || hasKeyword({"text", "txt", "prompt"});
    capabilities.acceptsMask = hasField("mask") || hasKeyword({"mask"});

    std::optional<JSONValue> images;
    for (const char *name : {"images", "imageUrls", "multipleImages"}) {
        const auto it = fields.constFind(QLatin1String(name));
        if (it != fields.constEnd()) {
            images = *it;
            break;
        }
    }
    if (images) {
        capabilities.maxImages = 4;
        capabilities.minImages = 1;
        if (images->type() == JSONValue::Type::object) {
            const JSONValue::Object &imageSchema = images->object();
            const auto maxItems = imageSchema.constFind(QStringLiteral("maxItems"));
            if (maxItems != imageSchema.constEnd() && maxItems->type() == JSONValue::Type::number)
                capabilities.maxImages = qint64(std::trunc(std::clamp(maxItems->number(), 1.0, 4.0)));
            const auto minItems = imageSchema.constFind(QStringLiteral("minItems"));
            if (minItems != imageSchema.constEnd() && minItems->type() == JSONValue::Type::number)
                capabilities.minImages =
                    qint64(std::trunc(std::clamp(minItems->number(), 1.0, double(capabilities.maxImages))));
        }
    } else {
        capabilities.minImages = 1;
        capabilities.maxImages =
            hasKeyword({"multiple_images", "multi_image", "multiple-images", "multi-image"}) ? 4 : 1;
    }

    const bool multipleVideos = hasField("videos") || hasField("videoUrls") || hasField("multipleVideos") ||
                                hasKeyword({"multiple_videos", "multi_video", "multiple-videos", "multi-video"});
    capabilities.maxVideos = multipleVideos ? 4 : 1;
    return capabilities;
}

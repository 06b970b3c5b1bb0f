#include "Widgets/WidgetManifest.h"
#include "Widgets/CanonicalJSON.h"

#include "Core/Preferences.h"
#include "FakeBackend/CatalogRoutes.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

namespace {

// One manifest in its canonical form, written out by hand; every row of the vector table must give these bytes.
const QByteArray kCanonical =
    R"({"author":"A","commands":[{"description":"D","id":"c","inputMimeTypes":["image/png"],"inputTypes":["image"],)"
    R"("name":"C","outputs":["image"],"parameterSchema":{"a":{"y":[1,2,"3"],"z":0.5},"b":2},"requiresUpload":true,)"
    R"("taskType":"t.v1"}],"creditCost":3,"execution":{"mode":"remote"},"iconURL":"https://x.example/i.png",)"
    R"("id":"w1","minimumTobrelVersion":"1.0","name":"N","official":false,"privacy":{"notice":"n",)"
    R"("uploadsMedia":true},"schemaVersion":1,"summary":"S","updatedAt":"2026","version":"1.0"})";

struct CanonicalVector {
    const char *name;
    const char *json;
};

const CanonicalVector kVectors[] = {
    {"compact and sorted, with its signature",
     R"({"author":"A","commands":[{"description":"D","id":"c","inputMimeTypes":["image/png"],"inputTypes":["image"],)"
     R"("name":"C","outputs":["image"],"parameterSchema":{"a":{"y":[1,2,"3"],"z":0.5},"b":2},"requiresUpload":true,)"
     R"("taskType":"t.v1"}],"creditCost":3,"execution":{"mode":"remote"},"iconURL":"https://x.example/i.png",)"
     R"("id":"w1","minimumTobrelVersion":"1.0","name":"N","official":false,"privacy":{"notice":"n",)"
     R"("uploadsMedia":true},"schemaVersion":1,"signature":{"algorithm":"Ed25519","keyID":"k","value":"v"},)"
     R"("summary":"S","updatedAt":"2026","version":"1.0"})"},
    {"pretty printed in another order", R"({
        "version" : "1.0",
        "updatedAt" : "2026",
        "signature" : { "value" : "other", "keyID" : "k2", "algorithm" : "Ed25519" },
        "schemaVersion" : 1,
        "summary" : "S",
        "privacy" : { "uploadsMedia" : true, "notice" : "n" },
        "official" : false,
        "name" : "N",
        "minimumTobrelVersion" : "1.0",
        "id" : "w1",
        "iconURL" : "https://x.example/i.png",
        "execution" : { "mode" : "remote" },
        "creditCost" : 3,
        "commands" : [ {
            "taskType" : "t.v1",
            "requiresUpload" : true,
            "parameterSchema" : { "b" : 2, "a" : { "z" : 0.5, "y" : [ 1, 2, "3" ] } },
            "outputs" : [ "image" ],
            "name" : "C",
            "inputTypes" : [ "image" ],
            "inputMimeTypes" : [ "image/png" ],
            "id" : "c",
            "description" : "D"
        } ],
        "author" : "A"
    })"},
    {"members the model does not know",
     R"({"schemaVersion":1,"id":"w1","version":"1.0","name":"N","summary":"S","author":"A","extra":{"x":1},)"
     R"("iconURL":"https://x.example/i.png","official":false,"execution":{"mode":"remote","engine":"gpu"},)"
     R"("commands":[{"id":"c","name":"C","description":"D","inputTypes":["image"],"inputMimeTypes":["image/png"],)"
     R"("outputs":["image"],"taskType":"t.v1","requiresUpload":true,"beta":true,)"
     R"("parameterSchema":{"b":2,"a":{"z":0.5,"y":[1,2,"3"]}}}],"privacy":{"uploadsMedia":true,"notice":"n",)"
     R"("retention":"30d"},"minimumTobrelVersion":"1.0","updatedAt":"2026","featured":true,)"
     R"("signature":{"algorithm":"Ed25519","keyID":"k","value":"v","issuedAt":"now"},"creditCost":3})"},
    {"numbers in other notation",
     R"({"schemaVersion":1.0,"id":"w1","version":"1.0","name":"N","summary":"S","author":"A",)"
     R"("iconURL":"https://x.example/i.png","official":false,"execution":{"mode":"remote"},)"
     R"("commands":[{"id":"c","name":"C","description":"D","inputTypes":["image"],"inputMimeTypes":["image/png"],)"
     R"("outputs":["image"],"taskType":"t.v1","requiresUpload":true,)"
     R"("parameterSchema":{"b":2.0,"a":{"z":5e-1,"y":[1.0,2E0,"3"]}}}],"privacy":{"uploadsMedia":true,"notice":"n"},)"
     R"("minimumTobrelVersion":"1.0","updatedAt":"2026","signature":{"algorithm":"Ed25519","keyID":"k","value":"v"},)"
     R"("creditCost":30e-1})"},
    {"escaped slashes and escaped letters",
     R"({"schemaVersion":1,"id":"w\u0031","version":"1.0","name":"\u004E","summary":"S","author":"A",)"
     R"("iconURL":"https:\/\/x.example\/i.png","official":false,"execution":{"mode":"remote"},)"
     R"("commands":[{"id":"c","name":"C","description":"D","inputTypes":["image"],"inputMimeTypes":["image\/png"],)"
     R"("outputs":["image"],"taskType":"t.v1","requiresUpload":true,)"
     R"("parameterSchema":{"b":2,"a":{"z":0.5,"y":[1,2,"\u0033"]}}}],"privacy":{"uploadsMedia":true,"notice":"n"},)"
     R"("minimumTobrelVersion":"1.0","updatedAt":"2026","signature":{"algorithm":"Ed25519","keyID":"k","value":"v"},)"
     R"("creditCost":3})"},
    {"optional members written as null",
     R"({"schemaVersion":1,"id":"w1","version":"1.0","name":"N","summary":"S","author":"A",)"
     R"("iconURL":"https://x.example/i.png","official":false,"execution":{"mode":"remote"},"localizations":null,)"
     R"("commands":[{"id":"c","name":"C","description":"D","inputTypes":["image"],"inputMimeTypes":["image/png"],)"
     R"("outputs":["image"],"taskType":"t.v1","requiresUpload":true,"showResultURL":null,)"
     R"("parameterSchema":{"b":2,"a":{"z":0.5,"y":[1,2,"3"]}}}],"privacy":{"uploadsMedia":true,"notice":"n"},)"
     R"("minimumTobrelVersion":"1.0","updatedAt":"2026","signature":{"algorithm":"Ed25519","keyID":"k","value":"v"},)"
     R"("creditCost":3})"},
};

QJsonObject sample()
{
    return CatalogRoutes::sampleManifest(QStringLiteral("w1"));
}

QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<WidgetManifest> decode(const QJsonObject &object)
{
    return WidgetManifest::fromJSON(bytes(object));
}

// Edits the member at a path of object keys and array indexes ("commands/0/parameterSchema").
void editPath(QJsonObject &root, const QStringList &path,
              const std::function<void(QJsonObject &, const QString &)> &edit)
{
    if (path.size() == 1) {
        edit(root, path.first());
        return;
    }
    const QString head = path.first();
    QJsonValue child = root.value(head);
    if (child.isArray()) {
        QJsonArray array = child.toArray();
        QJsonObject element = array.at(path.at(1).toInt()).toObject();
        editPath(element, path.mid(2), edit);
        array[path.at(1).toInt()] = element;
        root.insert(head, array);
    } else {
        QJsonObject object = child.toObject();
        editPath(object, path.mid(1), edit);
        root.insert(head, object);
    }
}

QJsonObject withMember(QJsonObject root, const QString &path, const QJsonValue &value)
{
    editPath(root, path.split(u'/'), [&value](QJsonObject &object, const QString &key) {
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
    });
    return root;
}

} // namespace

TEST(WidgetManifest, DecodesTheSampleAndWritesItBackUnchanged)
{
    const auto manifest = decode(sample());
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->schemaVersion, 1);
    EXPECT_EQ(manifest->iconURL, QStringLiteral("https://cdn.example.com/icons/upscale.png"));
    EXPECT_EQ(manifest->creditCost, 2);
    ASSERT_EQ(manifest->commands.size(), 1);
    EXPECT_EQ(manifest->commands[0].showResultURL, true);
    EXPECT_EQ(manifest->commands[0].parameterSchema.value(QStringLiteral("type")).string(), QStringLiteral("object"));
    ASSERT_TRUE(manifest->localizations);
    EXPECT_EQ(manifest->localizations->value(QStringLiteral("zh-Hans")).name, QStringLiteral("超分"));

    const auto again = WidgetManifest::fromJSON(manifest->toJSON());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *manifest);
    EXPECT_EQ(qHash(*again), qHash(*manifest));
}

TEST(WidgetManifest, AbsentOptionalsStayAbsentAndAreNeverWrittenAsNull)
{
    QJsonObject object = sample();
    object.remove(QStringLiteral("iconURL"));
    object.remove(QStringLiteral("localizations"));
    object.remove(QStringLiteral("creditCost"));
    object = withMember(object, QStringLiteral("commands/0/showResultURL"), QJsonValue(QJsonValue::Undefined));
    const auto manifest = decode(object);
    ASSERT_TRUE(manifest);
    EXPECT_FALSE(manifest->iconURL);
    EXPECT_FALSE(manifest->localizations);
    EXPECT_FALSE(manifest->creditCost);
    EXPECT_FALSE(manifest->commands[0].showResultURL);
    EXPECT_EQ(manifest->effectiveCreditCost(), 1);

    for (const QByteArray &written : {manifest->toJSON(), *manifest->unsignedJSON()}) {
        EXPECT_FALSE(written.contains("iconURL")) << written.constData();
        EXPECT_FALSE(written.contains("localizations")) << written.constData();
        EXPECT_FALSE(written.contains("creditCost")) << written.constData();
        EXPECT_FALSE(written.contains("showResultURL")) << written.constData();
        EXPECT_FALSE(written.contains("null")) << written.constData();
    }
}

TEST(WidgetManifest, CreditCostAndEmptyLocalizations)
{
    struct Row {
        QJsonValue cost;
        std::optional<qint64> stored;
        qint64 effective;
    };
    for (const Row &row :
         {Row {0, 0, 0}, Row {QJsonValue(QJsonValue::Undefined), std::nullopt, 1}, Row {-3, -3, 0}, Row {5, 5, 5}}) {
        const auto manifest = decode(withMember(sample(), QStringLiteral("creditCost"), row.cost));
        ASSERT_TRUE(manifest);
        EXPECT_EQ(manifest->creditCost, row.stored);
        EXPECT_EQ(manifest->effectiveCreditCost(), row.effective);
    }

    const auto empty = decode(withMember(sample(), QStringLiteral("localizations"), QJsonObject()));
    const auto absent =
        decode(withMember(sample(), QStringLiteral("localizations"), QJsonValue(QJsonValue::Undefined)));
    ASSERT_TRUE(empty && absent);
    ASSERT_TRUE(empty->localizations);
    EXPECT_TRUE(empty->localizations->isEmpty());
    EXPECT_TRUE(empty->toJSON().contains(R"("localizations":{})"));
    EXPECT_TRUE(empty->unsignedJSON()->contains(R"("localizations":{})"));
    EXPECT_NE(*empty, *absent);
}

TEST(WidgetManifest, StrictDecodingRejectsEveryMissingNullOrMistypedRequiredMember)
{
    struct Row {
        const char *name;
        const char *path;
        QJsonValue value; // Undefined removes the member
    };
    const QJsonValue removed(QJsonValue::Undefined);
    const QJsonValue null(QJsonValue::Null);
    const Row rows[] = {
        {"schemaVersion missing", "schemaVersion", removed},
        {"schemaVersion with a fraction", "schemaVersion", 1.5},
        {"schemaVersion as text", "schemaVersion", QStringLiteral("1")},
        {"id null", "id", null},
        {"id as a number", "id", 7},
        {"official as text", "official", QStringLiteral("true")},
        {"official as a number", "official", 1},
        {"iconURL not a URL", "iconURL", QStringLiteral("http://exa mple.com/icon.png")},
        {"iconURL empty", "iconURL", QString()},
        {"iconURL as a number", "iconURL", 3},
        {"creditCost with a fraction", "creditCost", 1.5},
        {"creditCost as text", "creditCost", QStringLiteral("2")},
        {"execution missing", "execution", removed},
        {"execution.mode missing", "execution/mode", removed},
        {"commands as an object", "commands", QJsonObject()},
        {"a command without parameterSchema", "commands/0/parameterSchema", removed},
        {"a command whose parameterSchema is an array", "commands/0/parameterSchema", QJsonArray()},
        {"a command whose inputTypes holds a number", "commands/0/inputTypes", QJsonArray {QStringLiteral("image"), 1}},
        {"a command whose showResultURL is text", "commands/0/showResultURL", QStringLiteral("yes")},
        {"a command without taskType", "commands/0/taskType", removed},
        {"privacy.notice as a number", "privacy/notice", 1},
        {"signature.keyID missing", "signature/keyID", removed},
        {"signature null", "signature", null},
        {"localizations as an array", "localizations", QJsonArray()},
        {"a localization name as a number", "localizations/zh-Hans/name", 1},
        {"a command localization as text", "localizations/zh-Hans/commands/upscale", QStringLiteral("x")},
        {"minimumTobrelVersion missing", "minimumTobrelVersion", removed},
        {"updatedAt as a number", "updatedAt", 2026},
    };
    for (const Row &row : rows) {
        const QJsonObject object = withMember(sample(), QString::fromLatin1(row.path), row.value);
        EXPECT_FALSE(WidgetManifest::fromJSON(bytes(object))) << row.name;
        QString error;
        EXPECT_FALSE(WidgetManifest::fromJSONValue(object, &error)) << row.name;
        EXPECT_FALSE(error.isEmpty()) << row.name;
    }
    EXPECT_FALSE(WidgetManifest::fromJSON("[]"));
    EXPECT_FALSE(WidgetManifest::fromJSON(bytes(sample()) + "x"));
}

TEST(WidgetManifest, OptionalMembersWrittenAsNullReadAsAbsent)
{
    for (const char *path : {"iconURL", "creditCost", "localizations", "commands/0/showResultURL",
                             "localizations/zh-Hans/name", "localizations/zh-Hans/commands"}) {
        const auto manifest = decode(withMember(sample(), QString::fromLatin1(path), QJsonValue(QJsonValue::Null)));
        EXPECT_TRUE(manifest) << path;
    }
}

TEST(WidgetManifest, ParameterSchemaValuesKeepTheirKind)
{
    const auto manifest = WidgetManifest::fromJSON(
        bytes(withMember(sample(), QStringLiteral("commands/0/parameterSchema"),
                         QJsonDocument::fromJson(R"({"int":3,"float":3.0,"half":2.5,"digits":"123","flag":true,)"
                                                 R"("nothing":null,"one":1,"nested":{"list":[0,{"k":[]}]}})")
                             .object())));
    ASSERT_TRUE(manifest);
    const JSONValue::Object &schema = manifest->commands[0].parameterSchema;
    EXPECT_EQ(schema.value(QStringLiteral("int")), JSONValue::fromNumber(3.0));
    EXPECT_EQ(schema.value(QStringLiteral("float")), JSONValue::fromNumber(3.0));
    EXPECT_EQ(schema.value(QStringLiteral("half")), JSONValue::fromNumber(2.5));
    EXPECT_EQ(schema.value(QStringLiteral("digits")), JSONValue::fromString(QStringLiteral("123")));
    EXPECT_EQ(schema.value(QStringLiteral("flag")), JSONValue::fromBool(true));
    EXPECT_EQ(schema.value(QStringLiteral("one")).type(), JSONValue::Type::number); // never a boolean
    EXPECT_TRUE(schema.contains(QStringLiteral("nothing")));
    EXPECT_TRUE(schema.value(QStringLiteral("nothing")).isNull());
    EXPECT_EQ(*CanonicalJSON::value(JSONValue::fromObject(schema)),
              QByteArray(R"({"digits":"123","flag":true,"float":3,"half":2.5,"int":3,"nested":{"list":[0,{"k":[]}]},)"
                         R"("nothing":null,"one":1})"));
}

TEST(WidgetManifest, EqualityIgnoresMapOrderButNotCommandOrder)
{
    // The same members arriving in two orders, inside "localizations" and inside "parameterSchema".
    QJsonObject object = withMember(sample(), QStringLiteral("localizations"), QStringLiteral("@L@"));
    object = withMember(object, QStringLiteral("commands/0/parameterSchema"), QStringLiteral("@P@"));
    const QByteArray text = bytes(object);
    const auto a = WidgetManifest::fromJSON(QByteArray(text)
                                                .replace(R"("@L@")", R"({"en":{"name":"E"},"zh":{"summary":"Z"}})")
                                                .replace(R"("@P@")", R"({"x":1,"y":{"p":true,"q":[1,2]}})"));
    const auto b = WidgetManifest::fromJSON(QByteArray(text)
                                                .replace(R"("@L@")", R"({"zh":{"summary":"Z"},"en":{"name":"E"}})")
                                                .replace(R"("@P@")", R"({"y":{"q":[1,2],"p":true},"x":1.0})"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(qHash(*a), qHash(*b));

    QJsonArray commands = sample().value(QStringLiteral("commands")).toArray();
    QJsonObject other = commands.at(0).toObject();
    other.insert(QStringLiteral("id"), QStringLiteral("other"));
    const auto forward = decode(withMember(sample(), QStringLiteral("commands"), QJsonArray {commands.at(0), other}));
    const auto backward = decode(withMember(sample(), QStringLiteral("commands"), QJsonArray {other, commands.at(0)}));
    ASSERT_TRUE(forward && backward);
    EXPECT_NE(*forward, *backward);
}

TEST(WidgetManifestCanonicalForm, EveryVectorGivesTheSameBytes)
{
    for (const CanonicalVector &vector : kVectors) {
        const auto manifest = WidgetManifest::fromJSON(QByteArray(vector.json));
        ASSERT_TRUE(manifest) << vector.name;
        const auto canonical = manifest->unsignedJSON();
        ASSERT_TRUE(canonical) << vector.name;
        EXPECT_EQ(*canonical, kCanonical) << vector.name;
    }
}

TEST(WidgetManifestCanonicalForm, NumbersEscapesAndKeyOrder)
{
    struct Row {
        const char *name;
        const char *json; // one JSON value, as it might arrive
        const char *canonical;
    };
    const Row rows[] = {
        {"integral double", "[2.0, 2e0, -0.0, 1E2]", "[2,2,0,100]"},
        {"shortest fraction", "[0.1, 0.10000000000000001, 2.5, -1.25]", "[0.1,0.1,2.5,-1.25]"},
        {"large integral below 1e21", "[123456789012345680000, 9007199254740993]",
         "[123456789012345680000,9007199254740992]"},
        {"exponent from 1e21", "[1e21, 1.5e300, 1.7976931348623157e308]", "[1e+21,1.5e+300,1.7976931348623157e+308]"},
        {"small magnitudes", "[0.000001, 0.0000001, 1.5e-7, 5e-324]", "[0.000001,1e-7,1.5e-7,5e-324]"},
        {"slash and non-ASCII as they are", R"(["a\/b", "\u00e9\u4e2d", "😀", "\u2028", "\u007f"])",
         "[\"a/b\",\"é中\",\"😀\",\"\u2028\",\"\x7f\"]"},
        {"quote, backslash and control characters", R"(["\"", "\\", "\b\f\n\r\t", "\u0001\u001f", "\u0000"])",
         R"(["\"","\\","\b\f\n\r\t","\u0001\u001f","\u0000"])"},
        {"keys sorted by UTF-16 code units", R"({"a":1,"B":2,"_":3,"10":4,"9":5,"é":6,"😀":7,"｡":8,"A":9,"aa":10})",
         R"({"10":4,"9":5,"A":9,"B":2,"_":3,"a":1,"aa":10,"é":6,"😀":7,"｡":8})"},
        {"nested objects sorted at every depth", R"({"z":{"b":[{"d":1,"c":2}],"a":null},"y":false})",
         R"({"y":false,"z":{"a":null,"b":[{"c":2,"d":1}]}})"},
    };
    for (const Row &row : rows) {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + row.json + "]");
        ASSERT_TRUE(document.isArray()) << row.name;
        const auto written = CanonicalJSON::value(JSONValue::fromJson(document.array().at(0)));
        ASSERT_TRUE(written) << row.name;
        EXPECT_EQ(*written, QByteArray(row.canonical)) << row.name;
    }
    EXPECT_FALSE(CanonicalJSON::number(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(CanonicalJSON::number(std::numeric_limits<double>::quiet_NaN()));
}

TEST(WidgetManifestCanonicalForm, OnlyTheTopLevelSignatureIsLeftOutAndTextsStayAsReceived)
{
    QJsonObject object = withMember(sample(), QStringLiteral("commands/0/parameterSchema/signature"),
                                    QJsonObject {{QStringLiteral("type"), QStringLiteral("string")}});
    object.insert(QStringLiteral("iconURL"), QStringLiteral("HTTPS://CDN.Example.com/a%7Eb/icon.png?v=2"));
    const auto manifest = decode(object);
    ASSERT_TRUE(manifest);
    const QByteArray canonical = *manifest->unsignedJSON();
    EXPECT_TRUE(canonical.contains(R"("signature":{"type":"string"})"));
    EXPECT_FALSE(canonical.contains("Ed25519"));
    EXPECT_TRUE(canonical.contains(R"("iconURL":"HTTPS://CDN.Example.com/a%7Eb/icon.png?v=2")"));
    EXPECT_EQ(manifest->iconAddress().host(), QStringLiteral("cdn.example.com"));
    // The fake catalog's signer, written separately, agrees byte for byte.
    EXPECT_EQ(canonical, CatalogRoutes::canonicalJSON(object));
}

TEST(WidgetError, DescriptionsFollowTheInterfaceLanguage)
{
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
    EXPECT_EQ(errorDescription(WidgetError::invalidSignature),
              QStringLiteral("The Widget signature could not be verified."));
    EXPECT_EQ(errorDescription(WidgetError::invalidManifest), QStringLiteral("The Widget manifest is invalid."));
    EXPECT_EQ(errorDescription(WidgetError::unavailable), QStringLiteral("The Widget Market is unavailable."));
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::chinese);
    EXPECT_EQ(errorDescription(WidgetError::invalidSignature), QStringLiteral("无法验证 Widget 签名。"));
    Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
}

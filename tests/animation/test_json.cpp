// The JSON document model and parser: value kinds, number and string rules, ownership, and the
// reaction to malformed text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <locale.h>
#include <memory>
#include <random>
#include <vector>
#include <sstream>
#include <string>

#include "animation/json.h"

namespace {

using Root = std::unique_ptr<json::Value>;

// Takes ownership of the raw tree that json::parse returns, so a test that fails part-way still
// frees it. A refused text gives an empty Root, which has to be tested before it is dereferenced.
Root parse(const std::string& text)
{
    return Root(json::parse(text));
}

// The returned pointer is borrowed: the array still belongs to the Root, which must outlive every
// use of it. The static_cast checks nothing itself, so the type tag is compared first.
json::Array* asArray(const Root& v)
{
    EXPECT_TRUE(v);
    EXPECT_EQ(v->type(), json::kArray);
    return static_cast<json::Array*>(v.get());
}

// The single element of a one-element array text.
const json::Value* only(const Root& v)
{
    // Callers keep the Root in a named variable, because the element returned here dies with it.
    json::Array* a = asArray(v);
    EXPECT_EQ(a->size(), 1u);
    return a->at(0);
}

std::string stringOf(const json::Value* v)
{
    // The type tag is the evidence that the cast below is valid; the model is read through such
    // tags and static_cast throughout these tests.
    EXPECT_EQ(v->type(), json::kString);
    return static_cast<const json::String*>(v)->value();
}

TEST(JsonParse, EmptyContainersAfterLeadingWhitespace)
{
    for (const char* text : {"[]", "{}", " \t\r\n[]", "\n\n {  }"}) {
        Root v = parse(text);
        ASSERT_TRUE(v) << text;
        // Both container kinds pass through one loop, so the tag decides which class's empty() may
        // be called.
        if (v->type() == json::kArray)
            EXPECT_TRUE(static_cast<json::Array*>(v.get())->empty());
        else
            EXPECT_TRUE(static_cast<json::Object*>(v.get())->empty());
    }
    // The temporary Root lives until the end of the full expression, so type() is still read from
    // a live value.
    EXPECT_EQ(parse("[]")->type(), json::kArray);
    EXPECT_EQ(parse("{}")->type(), json::kObject);
}

TEST(JsonParse, ArrayElementsInOrderWithLooseSpacing)
{
    Root v = parse("[1, 2 ,3]");
    json::Array* a = asArray(v);
    ASSERT_EQ(a->size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Fatal on purpose of the cast: reading an Integer's field from another kind of value
        // would be undefined, so the test stops here instead.
        ASSERT_EQ(a->at(i)->type(), json::kInteger);
        EXPECT_EQ(static_cast<json::Integer*>(a->at(i))->value, i + 1);
    }
}

TEST(JsonParse, NumberKinds)
{
    // The literals sit on both sides of the 32-bit limits: 2147483647 is still a kInteger, while
    // 2147483648 needs the 64-bit kBigInteger. The last one is the largest signed 64-bit value.
    struct IntCase {
        const char* text;
        json::ValueType type;
        long long value;
    } ints[] = {
        {"[0]", json::kInteger, 0},
        {"[-0]", json::kInteger, 0},
        {"[2147483647]", json::kInteger, 2147483647},
        {"[-2147483648]", json::kInteger, -2147483648LL},
        {"[2147483648]", json::kBigInteger, 2147483648LL},
        {"[-2147483649]", json::kBigInteger, -2147483649LL},
        {"[9223372036854775807]", json::kBigInteger, 9223372036854775807LL},
    };
    for (const IntCase& c : ints) {
        Root v = parse(c.text);
        const json::Value* e = only(v);
        ASSERT_EQ(e->type(), c.type) << c.text;
        // Each integer class has its own value field of its own width. The type was asserted just
        // above, so the expected type can choose the cast, and both results widen to long long for
        // one comparison.
        long long got = c.type == json::kInteger ? static_cast<const json::Integer*>(e)->value
                                                 : static_cast<const json::BigInteger*>(e)->value;
        EXPECT_EQ(got, c.value) << c.text;
    }

    // A fraction or an exponent makes a literal a double even when its value is whole: 2e2 is 200
    // but has type kDouble, not kInteger.
    struct DoubleCase {
        const char* text;
        double value;
    } doubles[] = {
        {"[1.5]", 1.5}, {"[1.0]", 1.0}, {"[2e2]", 200.0}, {"[1E3]", 1000.0}, {"[-0.25]", -0.25},
        {"[1.05]", 1.05}, {"[0.5e1]", 5.0},
        // Beyond the 64-bit range an integer literal is kept as a double.
        {"[9223372036854775808]", 9223372036854775808.0},
    };
    for (const DoubleCase& c : doubles) {
        Root v = parse(c.text);
        const json::Value* e = only(v);
        ASSERT_EQ(e->type(), json::kDouble) << c.text;
        EXPECT_DOUBLE_EQ(static_cast<const json::Double*>(e)->value(), c.value) << c.text;
    }
}

// The nearest double to the decimal text, ties to even, independent of the process's locale: the
// same bits as the C library's correctly rounded strtod in the "C" locale, for hard cases (ties,
// long texts, denormals written out in full, overflow to infinity, underflow to zero) and for
// generated texts of every length and exponent.
TEST(JsonParse, DoublesAreTheNearestValue)
{
    // Built once and passed explicitly to strtod_l, so the reference values do not change with the
    // process's current locale.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // Compares bit patterns instead of doubles: 0.0 == -0.0 would hide a lost sign, whereas their
    // bits differ. The memcpy reads the representation without breaking aliasing rules.
    auto parsedBits = [](const std::string& number) {
        Root v = parse("[" + number + "]");
        const json::Value* e = only(v);
        EXPECT_EQ(e->type(), json::kDouble) << number;
        // With another type the cast would be invalid. The failure is already recorded above, and
        // -1 merely gives the lambda something to return.
        double d = e->type() == json::kDouble ? static_cast<const json::Double*>(e)->value() : -1;
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return bits;
    };
    auto expectedBits = [](const std::string& number) {
        double d = strtod_l(number.c_str(), nullptr, cLocale);
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return bits;
    };
    // The parser refuses signed exponents such as 1e-5, so tiny values are spelled out with zeros:
    // 323 zeros after the point and then a 5 is 5e-324, which rounds up to the smallest denormal.
    std::vector<std::string> texts = {
        "9007199254740993.0",                 // halfway between two doubles: to even
        "9007199254740995.0",                 // halfway: to even, upwards
        "0.1000000000000000055511151231257827021181583404541015625",
        "0.1000000000000000055511151231257827021181583404541015626",
        "1.7976931348623157e308",             // the largest finite double
        "1.7976931348623159e308",             // rounds to infinity
        "1e400",
        "-1e400",
        "123456789012345678901234567890",
        "0." + std::string(307, '0') + "22250738585072011", // below the smallest normal
        "0." + std::string(323, '0') + "5",   // rounds to the smallest denormal
        "0." + std::string(323, '0') + "2",   // rounds to zero
        "-0.0",
        "0e99999999999999999999",
        "1" + std::string(400, '0') + ".5",
        "2." + std::string(800, '9'),
    };
    // The fixed seed makes the same 3000 texts on every run, so a failure can be repeated.
    std::mt19937 random(23);
    for (int i = 0; i < 3000; ++i) {
        std::string t;
        if (random() % 2)
            t += '-';
        // One to 25 digits before the point. The first is drawn from 1 to 9 because a leading
        // zero, as in 01, is malformed.
        int whole = 1 + static_cast<int>(random() % 25);
        t += static_cast<char>('1' + random() % 9);
        for (int d = 1; d < whole; ++d)
            t += static_cast<char>('0' + random() % 10);
        // The point is added every time, since without it and without an exponent a short text
        // would parse as an integer. The fraction may have zero digits, so texts like "7." or
        // "7.e12" also have to be read as doubles.
        t += '.';
        int fraction = static_cast<int>(random() % 30);
        for (int d = 0; d < fraction; ++d)
            t += static_cast<char>('0' + random() % 10);
        // The exponent runs from 0 to 319 and carries no sign. Together with up to 25 leading
        // digits it reaches past the largest double, so some texts become infinity.
        if (random() % 2)
            t += "e" + std::to_string(random() % 320);
        texts.push_back(t);
    }
    // Checks the reference itself first: if it could not tell infinity from the largest finite
    // double, agreement with it would prove little about overflow.
    ASSERT_NE(expectedBits("1e400"), expectedBits("1.7976931348623157e308"));
    for (const std::string& t : texts)
        EXPECT_EQ(parsedBits(t), expectedBits(t)) << t;
}

TEST(JsonParse, RepeatedKeyKeepsTheLastValue)
{
    // The second value replaces the first under the same key, so the size stays 1 instead of
    // counting both members.
    Root v = parse(R"({"a": 1, "a": 2})");
    ASSERT_TRUE(v);
    auto* o = static_cast<json::Object*>(v.get());
    EXPECT_EQ(o->size(), 1u);
    ASSERT_TRUE(o->hasValue("a"));
    EXPECT_EQ(static_cast<json::Integer*>(o->getValue("a"))->value, 2);
    EXPECT_EQ(o->getValue("b"), nullptr);
    EXPECT_FALSE(o->hasValue("b")); // getValue on an absent key adds nothing
}

TEST(JsonParse, StringEscapes)
{
    // The expected text is a std::string because one case contains a zero byte, which needs the
    // constructor with an explicit length of 3. For the surrogate pair: 0x10000 + 0x3d x 0x400 +
    // 0x200 = 0x1f600, which is the four UTF-8 bytes f0 9f 98 80.
    struct Case {
        const char* text;
        std::string decoded;
    } cases[] = {
        {R"(["x\/y"])", "x/y"},
        {R"(["a\qb"])", "ab"}, // an unknown escape drops both characters
        {R"(["\"\\\b\f\n\r\t"])", "\"\\\b\f\n\r\t"},
        {R"(["\u00e9"])", "\xC3\xA9"},
        {R"(["\u20AC"])", "\xE2\x82\xAC"},
        {R"(["\ud83d\ude00"])", "\xF0\x9F\x98\x80"},
        {R"(["<\udc00>"])", "<>"}, // a lone trail surrogate appends nothing
        {R"(["\u0041\u0000z"])", std::string("A\0z", 3)},
        {"[\"raw \xC3\xA9 \x01 bytes\"]", "raw \xC3\xA9 \x01 bytes"},
    };
    for (const Case& c : cases) {
        Root v = parse(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(stringOf(only(v)), c.decoded) << c.text;
    }
}

TEST(JsonParse, LiteralsAndNesting)
{
    Root v = parse("[null, true, false]");
    json::Array* a = asArray(v);
    ASSERT_EQ(a->size(), 3u);
    EXPECT_EQ(a->at(0)->type(), json::kNull);
    // Once the tag of this element is confirmed, its neighbour is read as a Bool too.
    ASSERT_EQ(a->at(1)->type(), json::kBool);
    EXPECT_TRUE(static_cast<json::Bool*>(a->at(1))->value);
    EXPECT_FALSE(static_cast<json::Bool*>(a->at(2))->value);

    // Closing an inner bracket must return to the array around it: [2,[3]] has to end up as the
    // second element of the outer array, not inside [1].
    Root n = parse("[[1],[2,[3]]]");
    json::Array* outer = asArray(n);
    ASSERT_EQ(outer->size(), 2u);
    auto* first = static_cast<json::Array*>(outer->at(0));
    auto* second = static_cast<json::Array*>(outer->at(1));
    ASSERT_EQ(first->size(), 1u);
    ASSERT_EQ(second->size(), 2u);
    auto* inner = static_cast<json::Array*>(second->at(1));
    ASSERT_EQ(inner->type(), json::kArray);
    EXPECT_EQ(static_cast<json::Integer*>(inner->at(0))->value, 3);
}

TEST(JsonParse, AnimationRecordShape)
{
    // Number kinds follow the spelling, not the field: showtime 1.5 arrives as a double and
    // delaytime 2 as an integer, so a reader of such records has to accept both kinds for a time.
    Root v = parse(R"([{"name":"run","framecount":8,"fps":12,"width":64,"height":48,
                        "showtime":1.5,"delaytime":2,"file":["a.plist","b.plist"]}])");
    const json::Value* e = only(v);
    ASSERT_EQ(e->type(), json::kObject);
    auto* o = static_cast<const json::Object*>(e);
    EXPECT_EQ(stringOf(o->getValue("name")), "run");
    EXPECT_EQ(o->getValue("fps")->type(), json::kInteger);
    EXPECT_EQ(o->getValue("showtime")->type(), json::kDouble);
    EXPECT_EQ(o->getValue("delaytime")->type(), json::kInteger);
    auto* files = static_cast<const json::Array*>(o->getValue("file"));
    ASSERT_EQ(files->size(), 2u);
    EXPECT_EQ(stringOf(files->at(1)), "b.plist");
}

TEST(JsonParse, StopsAfterTheRootsClosingBracket)
{
    // The stream form is used here because the stream's position afterwards shows how far the
    // parser read.
    std::istringstream in("[1] tail {");
    Root v(json::parse(in));
    ASSERT_TRUE(v);
    EXPECT_EQ(static_cast<const json::Integer*>(only(v))->value, 1);
    // Nothing after the bracket was consumed, not even the space.
    EXPECT_EQ(in.get(), ' ');

    // The string form ignores trailing text in the same way instead of refusing it.
    Root garbage = parse("{}garbage");
    ASSERT_TRUE(garbage);
}

TEST(JsonParse, DeepNestingNeitherRecursesNorOverflows)
{
    // One million levels: a parser, clone or destructor using one stack frame per level would
    // exhaust an ordinary stack.
    const size_t depth = 1000000;
    std::string text(depth, '[');
    text.append(depth, ']');
    Root v = parse(text);
    ASSERT_TRUE(v);
    // The source is freed before the copy is examined, so the copy has to own its whole tree.
    Root copy(v->clone()); // copying and freeing walk without recursion as well
    v.reset();
    auto* a = static_cast<json::Array*>(copy.get());
    ASSERT_EQ(a->size(), 1u);

    // Malformed at the very end: everything built is freed without recursion.
    std::string unclosed(depth, '[');
    EXPECT_EQ(json::parse(unclosed), nullptr);
}

TEST(JsonParse, MalformedTextGivesNull)
{
    // The groups are: roots that are not containers, wrong separators, misspelt literals, broken
    // escapes and surrogate pairs, number forms that are refused (signed exponents, leading
    // zeros), stray commas, mismatched brackets, and texts that end too early.
    const char* cases[] = {
        "",
        "   ",
        "1",
        "\"top\"",
        "null",
        "[1 2]",
        "[1;2]",
        "{\"a\" 1}",
        "{\"a\";1}",
        "{a:1}",
        "[nul]",
        "[nulx]",
        "[tru]",
        "[trux]",
        "[falsy]",
        "[\"\\u12\"]",
        "[\"\\u12G4\"]",
        "[\"\\ud83d\"]",
        "[\"\\ud83dx\"]",
        "[\"\\ud83d\\u0041\"]",
        "[-]",
        "[-x]",
        "[1e+5]",
        "[1e-5]",
        "[01]",
        "[1,]",
        "[,1]",
        "{\"a\":1,}",
        "[}",
        "{]",
        "[1",
        "[1,",
        "[\"abc",
        "[\"abc\\",
        "{\"a\"",
        "{\"a\":",
        "[[[[",
        "[{\"a\":[1,{\"b\":",
    };
    for (const char* text : cases) {
        // Held as a raw pointer so it can be compared with null. Deleting null does nothing; if a
        // case parses unexpectedly, the tree is freed after the failure is recorded.
        json::Value* v = json::parse(text);
        EXPECT_EQ(v, nullptr) << text;
        delete v;
    }
}

TEST(JsonModel, CloneIsIndependent)
{
    Root source = parse(R"({"list":[1,[2,3]],"name":"x"})");
    ASSERT_TRUE(source);
    // The copy is changed and then destroyed before the source is read again; a child shared
    // between the two would be missing or dangling by then.
    json::Value* copy = source->clone();
    static_cast<json::Object*>(copy)->removeValue("name");
    delete copy;
    auto* o = static_cast<json::Object*>(source.get());
    EXPECT_EQ(stringOf(o->getValue("name")), "x");
    auto* list = static_cast<json::Array*>(o->getValue("list"));
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(static_cast<json::Array*>(list->at(1))->size(), 2u);
}

TEST(JsonModel, TakeSetAndRemove)
{
    json::Object o;
    // takeValue becomes the owner of the object passed in, which must therefore come from new and
    // must not be deleted by the caller.
    o.takeValue("k", new json::Integer(1));
    o.takeValue("k", new json::String("two")); // the Integer is deleted, not leaked
    EXPECT_EQ(stringOf(o.getValue("k")), "two");
    // Removing a key that is absent leaves the object as it was.
    o.removeValue("absent");
    EXPECT_EQ(o.size(), 1u);

    json::Integer three(3);
    o.setValue("n", three);
    three.value = 4; // setValue stored a copy
    EXPECT_EQ(static_cast<json::Integer*>(o.getValue("n"))->value, 3);
    o.removeValue("k");
    EXPECT_FALSE(o.hasValue("k"));

    json::Array a;
    json::Double d(0.5);
    // The array stores a clone, even though it is given a pointer. That is why a stack object may
    // be passed, and why the later set(1.5) leaves the stored 0.5 alone.
    a.pushBack(&d);
    d.set(1.5);
    EXPECT_DOUBLE_EQ(static_cast<json::Double*>(a.at(0))->value(), 0.5);
    int count = 0;
    for (json::Value* e : a) {
        EXPECT_EQ(e->type(), json::kDouble);
        ++count;
    }
    EXPECT_EQ(count, 1);
}

TEST(JsonModel, AssignmentDeepCopiesAndIgnoresSelf)
{
    json::Array a;
    a.pushBackTake(new json::Integer(7));
    // Makes the next line a self-assignment through another name. An operator that cleared its
    // target before copying would lose the 7.
    json::Array& alias = a;
    a = alias;
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(static_cast<json::Integer*>(a.at(0))->value, 7);

    json::Array b;
    // Two old elements show that assignment replaces instead of appending: the size afterwards is
    // 1, not 3.
    b.pushBackTake(new json::Null());
    b.pushBackTake(new json::Null());
    b = a;
    ASSERT_EQ(b.size(), 1u);
    // Different addresses prove a deep copy; with a shared element both arrays would delete it.
    EXPECT_NE(b.at(0), a.at(0));
    EXPECT_EQ(static_cast<json::Integer*>(b.at(0))->value, 7);

    json::Object x;
    // The new Array is copied from a, and x then owns that copy, so a and x can be destroyed in
    // any order.
    x.takeValue("arr", new json::Array(a));
    json::Object& xalias = x;
    x = xalias;
    EXPECT_TRUE(x.hasValue("arr"));
    json::Object y;
    y.takeValue("old", new json::Bool(true));
    y = x;
    EXPECT_FALSE(y.hasValue("old"));
    EXPECT_NE(y.getValue("arr"), x.getValue("arr"));
}

} // namespace

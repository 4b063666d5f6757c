// Redirect targets resolved against the URL they came from: the reference resolution examples of
// RFC 3986 section 5.4, normal and abnormal, and a base without a path.
#include "net/url_resolve.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlResolve, ReferenceResolutionExamples)
{
    // The last path segment "d;p" and the query tell the cases apart: "g" replaces both, "?y"
    // keeps "d;p" but swaps the query, and "#s" keeps both.
    const std::string base = "http://a/b/c/d;p?q";
    const struct {
        const char* reference;
        // Surplus ".." stops at the root: "../../../g" merges to "/b/c/../../../g", two steps use
        // up c and b, and the third has nothing to remove, leaving "/g". A reference with its own
        // scheme ignores the base, so "http:g" stays as it is.
        const char* target;
    } cases[] = {
        {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"}, {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"},
        {"../", "http://a/b/"}, {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal ones: more ".." than segments, dots inside names, dots after the path.
        {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"},
        {"/../g", "http://a/g"}, {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"}, {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"}, {"./../g", "http://a/b/g"}, {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"}, {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"}, {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"}, {"g#s/../x", "http://a/b/c/g#s/../x"}, {"http:g", "http:g"},
    };
    // The quotes keep the empty reference visible in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(net::resolveUrlReference(base, c.reference), c.target) << '"' << c.reference << '"';
}

TEST(UrlResolve, BaseWithoutPathAndAbsoluteTargetsWithDots)
{
    // The merge has to supply the slash, or "x" would run into the host name.
    EXPECT_EQ(net::resolveUrlReference("http://h", "x"), "http://h/x");
    // A query-only reference keeps the base's empty path, so no slash appears here.
    EXPECT_EQ(net::resolveUrlReference("http://h?q", "?r"), "http://h?r");
    // Dots are resolved in an absolute target's path too, but those after "?" stay.
    EXPECT_EQ(net::resolveUrlReference("http://h/a", "https://o:8080/p/../q?x=../y"), "https://o:8080/q?x=../y");
    EXPECT_EQ(net::removeDotSegments("/a/b/c/./../../g"), "/a/g");
    // Without a leading slash, ".." removes "content=5" and the result stays relative.
    EXPECT_EQ(net::removeDotSegments("mid/content=5/../6"), "mid/6");
}

} // namespace

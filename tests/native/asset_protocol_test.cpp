/*
 * Checks answer_asset_request by asking for files in a temporary folder and comparing status,
 * content type, body and headers with fixed values. The fixture writes one image before a test
 * starts; get() encodes its path and passes it on with the current scope, and get_range() adds a
 * range header to the same request. The scope is a plain member, so a test can swap it between two
 * requests and see the same image refused.
 */
#include <gtest/gtest.h>

#include "bridge_fixtures.h"
#include "framework/core/asset_protocol.h"

namespace fw {
namespace {

using testing::uri_encoded;
using testing::write_bytes;

// The first slash belongs to the URI, not to the file: the absolute path follows it in encoded
// form.
std::string uri_path_of(const std::string& path) { return "/" + uri_encoded(path); }

std::string body_of(const HttpResponse& response) { return {response.body.begin(), response.body.end()}; }

class AssetRequests : public ::testing::Test {
protected:
    // Ten bytes whose digit equals their offset, so an expected slice can be read off a range: 2-5
    // must give "2345".
    AssetRequests() { write_bytes(image_, "0123456789"); }

    HttpResponse get(const std::string& path, Headers headers = {}) {
        return answer_asset_request(uri_path_of(path), headers, scope_);
    }
    HttpResponse get_range(const std::string& range) { return get(image_, {{"range", range}}); }

    testing::TempFolder dir_;
    // Has to stay declared after dir_, which its initializer uses. The space and the non-ASCII
    // letter make requests depend on correct decoding.
    const std::string image_ = dir_ / "图 1.png";
    // Allowed patterns come first, denied ones second.
    AssetProtocolScope scope_{{"**/*"}, {}};
};

TEST_F(AssetRequests, ServesAnImageWithItsTypeAndThePagesOrigin) {
    const HttpResponse response = get(image_);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "image/png");
    EXPECT_EQ(body_of(response), "0123456789");
    EXPECT_EQ(response.headers.at("access-control-allow-origin"), "quillbay://localhost");
    EXPECT_EQ(response.headers.at("accept-ranges"), "bytes");
}

TEST_F(AssetRequests, ChoosesTheContentTypeByExtensionInAnyLetterCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.PNG", "image/png"},   {"a.jpg", "image/jpeg"},   {"a.JPEG", "image/jpeg"}, {"a.gif", "image/gif"},
        {"a.webp", "image/webp"}, {"a.svg", "image/svg+xml"}, {"a.bmp", "image/bmp"},   {"a.avif", "image/avif"},
        {"a.ico", "image/x-icon"},
    };
    for (const auto& [name, type] : cases) {
        // One letter is no valid image, so the type can come from the name alone.
        write_bytes(dir_ / name, "x");
        const HttpResponse response = get(dir_ / name);
        EXPECT_EQ(response.status, 200) << name;
        EXPECT_EQ(response.content_type, type) << name;
    }
}

TEST_F(AssetRequests, ServesFilesInHiddenFoldersToo) {
    std::filesystem::create_directory(dir_ / ".hidden");
    write_bytes(dir_ / ".hidden/.x.gif", "gif");
    EXPECT_EQ(get(dir_ / ".hidden/.x.gif").status, 200);
}

TEST_F(AssetRequests, RefusesClimbingNonImagesAndPathsOutsideTheScope) {
    write_bytes(dir_ / "notes.md", "secret");
    std::filesystem::create_directory(dir_ / "sub");
    // The first path resolves to the served image and is still refused for its "..". "noext" was
    // not created, yet the answer is 403 and not 404, so the refusal comes before the file
    // look-up.
    for (const std::string& path : {dir_ / "sub/../图 1.png", dir_ / "notes.md", dir_ / "noext", std::string("relative.png")}) {
        const HttpResponse response = get(path);
        EXPECT_EQ(response.status, 403) << path;
        EXPECT_EQ(response.headers.at("access-control-allow-origin"), "quillbay://localhost");
        EXPECT_EQ(body_of(response).find("secret"), std::string::npos);
    }
    scope_ = {{dir_ / "allowed/**"}, {}};
    EXPECT_EQ(get(image_).status, 403);
    scope_ = {{"**/*"}, {"**/图*"}};
    EXPECT_EQ(get(image_).status, 403) << "a denied pattern wins";
    // "%zz" is no hexadecimal escape, so the path cannot be decoded and the request itself is bad.
    EXPECT_EQ(answer_asset_request("/%2Ftmp%2F%zz.png", {}, scope_).status, 400);
}

TEST_F(AssetRequests, AnswersNotFoundForMissingFilesAndFolders) {
    const HttpResponse missing = get(dir_ / "gone.png");
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.body.empty());
    // The folder's name passes as an image, so the file type has to be checked as well.
    std::filesystem::create_directory(dir_ / "folder.png");
    EXPECT_EQ(get(dir_ / "folder.png").status, 404);
}

TEST_F(AssetRequests, HonoursOneByteRange) {
    struct RangeCase {
        const char* range;
        int status;
        const char* body;
        const char* content_range;
    };
    // Both ends are inclusive and the end is clipped to the last byte: 8-100 of 10 bytes becomes
    // 8-9. A start of 10 lies past offset 9 and gives 416.
    const RangeCase cases[] = {
        {"bytes=2-5", 206, "2345", "bytes 2-5/10"},
        {"bytes=7-", 206, "789", "bytes 7-9/10"},
        {"bytes=-3", 206, "789", "bytes 7-9/10"},
        {"bytes=8-100", 206, "89", "bytes 8-9/10"},
        {"bytes=-100", 206, "0123456789", "bytes 0-9/10"},
        {"bytes=9-9", 206, "9", "bytes 9-9/10"},
        {"bytes=10-", 416, nullptr, "bytes */10"},
        {"bytes=-0", 416, nullptr, "bytes */10"},
        {"bytes=5-2", 200, "0123456789", nullptr},      // malformed: the whole file
        {"bytes=0-1,4-5", 200, "0123456789", nullptr},  // several ranges are not honoured
        {"items=0-1", 200, "0123456789", nullptr},
    };
    for (const RangeCase& c : cases) {
        const HttpResponse response = get_range(c.range);
        EXPECT_EQ(response.status, c.status) << c.range;
        if (c.body != nullptr) {
            EXPECT_EQ(body_of(response), c.body) << c.range;
        }
        if (c.content_range != nullptr) {
            EXPECT_EQ(response.headers.at("content-range"), c.content_range) << c.range;
        } else {
            EXPECT_EQ(response.headers.count("content-range"), 0u) << c.range;
        }
        EXPECT_EQ(response.headers.at("access-control-allow-origin"), "quillbay://localhost") << c.range;
    }
    write_bytes(image_, "");
    // With length 0 even offset 0 is past the end.
    EXPECT_EQ(get_range("bytes=0-").status, 416) << "nothing to give from an empty file";
}

}  // namespace
}  // namespace fw

// Answering the page origin's requests: which stored file a request path gets, and its content type.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/page_protocol.h"

namespace {

using namespace std::string_literals;

// Taking a string_view carries the length along, so zero bytes inside a signature are copied and
// do not end the data.
fw::Bytes bytes_of(std::string_view text) { return fw::Bytes(text.begin(), text.end()); }

// Each file's bytes end with its own key, so an answer tells which file was served.
class FakeAssets final : public fw::AssetSource {
public:
    // The prefix goes first because a signature is recognised at the start of the content.
    // "/logo.png" thus holds the PNG signature followed by "/logo.png", and an entry with an empty
    // prefix holds just its key.
    explicit FakeAssets(std::map<std::string, std::string> prefixes) {
        for (const auto& [key, prefix] : prefixes) {
            files_[key] = bytes_of(prefix + key);
        }
    }
    // Only an exact key matches; finding other names for a request is left to the code under test,
    // which sees nullopt for each name that is not stored. The key is copied since this map cannot
    // be searched by string_view.
    std::optional<fw::Bytes> get(std::string_view key) const override {
        const auto it = files_.find(std::string(key));
        if (it == files_.end()) return std::nullopt;
        return it->second;
    }
    // The callback is never called, so a caller that walks the files finds none, whatever get can
    // return.
    void for_each(const std::function<void(std::string_view, std::span<const std::uint8_t>)>&) const override {}
    std::vector<std::string> script_hashes(std::string_view) const override { return {}; }

private:
    std::map<std::string, fw::Bytes> files_;
};

const std::string woff = "wOFF";
const std::string woff2 = "wOF2";
// The s suffix keeps all four bytes. As a plain literal the text would end at its first zero byte,
// which is the very first one, and the signature would be empty.
const std::string sfnt = "\x00\x01\x00\x00"s;
const std::string png = "\x89PNG\r\n\x1a\n";

// Built from the signature strings above, which must therefore be defined first. Names that
// contradict their content, such as a font called .js, show which of the two decides the type. The
// names with one, two and three U+FFFD tell apart how many replacements a request produced.
const FakeAssets site({
    {"/index.html", "<!doctype html>"},
    {"/x.html", ""},
    {"/dir/index.html", ""},
    {"/assets/a.js", ""},
    {"/assets/index-C1.css", ""},
    {"/assets/KaTeX_Main-Regular-B2.woff2", woff2},
    {"/assets/KaTeX_Main-Regular-B3.woff", woff},
    {"/assets/KaTeX_Main-Regular-B4.ttf", sfnt},
    {"/assets/woff-named-as.ttf", woff},
    {"/assets/font-without-extension", woff2},
    {"/assets/woff2-named-as.js", woff2},
    {"/icon.svg", "<svg xmlns='http://www.w3.org/2000/svg'>"},
    {"/looks-like-a-font.svg", woff},
    {"/logo.png", png},
    {"/png-named-as.txt", png},
    {"/manifest.webmanifest", "{}"},
    {"/data.json", "{}"},
    {"/LOUD.JS", ""},
    {"/blob.bin", ""},
    {"/a b.txt", ""},
    {"/\xc3\xbc.txt", ""},              // ü
    {"/\xe2\x82\xac.txt", ""},          // €
    {"/\xf0\x9f\x98\x80.txt", ""},      // 😀
    {"/\xef\xbf\xbd.txt", ""},          // U+FFFD, where invalid UTF-8 ends up
    {"/\xef\xbf\xbd\xef\xbf\xbd.txt", ""},
    {"/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.txt", ""},
    {"/%zz.txt", ""},
});

// The request is what the page asks for, served is the key of the file expected in return, and
// type is the exact content type.
struct Case {
    std::string_view request;
    std::string served;
    std::string_view type;
};

// A path is tried as written, and the table shows the fallbacks: "/x" is not stored but "/x.html"
// is; "/dir" leads to "/dir/index.html"; "/settings/x" matches nothing and ends at "/index.html".
// Since the entry page exists in this table, each request here must get an answer.
TEST(PageProtocol, ServesTheFileThatEachRequestPathNames) {
    const Case cases[] = {
        {"/", "/index.html", "text/html"},
        {"", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        // Paths the table lacks: routes of the page get the entry page.
        {"/settings/x", "/index.html", "text/html"},
        {"/assets/missing.js", "/index.html", "text/html"},
        {"/x", "/x.html", "text/html"},
        {"x", "/x.html", "text/html"},
        {"/x/", "/x.html", "text/html"},
        {"/dir", "/dir/index.html", "text/html"},
        {"/dir/", "/dir/index.html", "text/html"},
        {"/assets/a.js", "/assets/a.js", "text/javascript"},
        {"/assets/a.js/", "/assets/a.js", "text/javascript"},
        {"/assets/index-C1.css", "/assets/index-C1.css", "text/css"},
        // Percent-decoding, then one leading "/" goes and empty parts are dropped.
        {"%2Fassets%2Fa.js", "/assets/a.js", "text/javascript"},
        {"/%2Fassets%2Fa.js", "/assets/a.js", "text/javascript"},
        {"//assets//a.js", "/assets/a.js", "text/javascript"},
        {"/a%20b.txt", "/a b.txt", "text/plain"},
        {"/%C3%BC.txt", "/\xc3\xbc.txt", "text/plain"},
        {"/%c3%bc.txt", "/\xc3\xbc.txt", "text/plain"},
        {"/%E2%82%AC.txt", "/\xe2\x82\xac.txt", "text/plain"},
        {"/%F0%9F%98%80.txt", "/\xf0\x9f\x98\x80.txt", "text/plain"},
        // A bad escape stays as written; invalid UTF-8 becomes U+FFFD, one per ill-formed part.
        {"/%zz.txt", "/%zz.txt", "text/plain"},
        {"/%zz", "/index.html", "text/html"},
        {"/%", "/index.html", "text/html"},
        {"/%4", "/index.html", "text/html"},
        {"/%FF.txt", "/\xef\xbf\xbd.txt", "text/plain"},
        {"/%C3.txt", "/\xef\xbf\xbd.txt", "text/plain"},
        {"/%E2%82.txt", "/\xef\xbf\xbd.txt", "text/plain"},
        {"/%F0%9F%98.txt", "/\xef\xbf\xbd.txt", "text/plain"},
        {"/%ED%A0%80.txt", "/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.txt", "text/plain"},  // a surrogate
        {"/%C0%AF.txt", "/\xef\xbf\xbd\xef\xbf\xbd.txt", "text/plain"},                  // overlong "/"
        {"/%FF%FE.txt", "/\xef\xbf\xbd\xef\xbf\xbd.txt", "text/plain"},
        // Climbing out finds nothing but the table: the entry page.
        {"/../../etc/passwd", "/index.html", "text/html"},
        {"/%2E%2E/%2E%2E/etc/passwd", "/index.html", "text/html"},
        {"/assets/../x.html", "/index.html", "text/html"},
        {"/index.html%00", "/index.html", "text/html"},
        // Content types: fonts and images by their signature, whatever the name; SVG always by name.
        {"/assets/KaTeX_Main-Regular-B2.woff2", "/assets/KaTeX_Main-Regular-B2.woff2", "application/font-woff"},
        {"/assets/KaTeX_Main-Regular-B3.woff", "/assets/KaTeX_Main-Regular-B3.woff", "application/font-woff"},
        {"/assets/KaTeX_Main-Regular-B4.ttf", "/assets/KaTeX_Main-Regular-B4.ttf", "application/font-sfnt"},
        {"/assets/woff-named-as.ttf", "/assets/woff-named-as.ttf", "application/font-woff"},
        {"/assets/font-without-extension", "/assets/font-without-extension", "application/font-woff"},
        {"/assets/woff2-named-as.js", "/assets/woff2-named-as.js", "application/font-woff"},
        {"/icon.svg", "/icon.svg", "image/svg+xml"},
        {"/looks-like-a-font.svg", "/looks-like-a-font.svg", "image/svg+xml"},
        {"/logo.png", "/logo.png", "image/png"},
        {"/png-named-as.txt", "/png-named-as.txt", "image/png"},
        {"/manifest.webmanifest", "/manifest.webmanifest", "application/manifest+json"},
        {"/data.json", "/data.json", "application/json"},
        {"/LOUD.JS", "/LOUD.JS", "text/javascript"},
        {"/blob.bin", "/blob.bin", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        // The rows share the same assertions, so the trace adds the request to a failure message
        // to tell which row it came from.
        SCOPED_TRACE(testing::Message() << "request " << c.request);
        const auto answer = fw::answer_page_request(site, c.request);
        // The lines below read through the optional, so an absent answer has to end the test here.
        ASSERT_TRUE(answer.has_value());
        const std::string body(answer->body.begin(), answer->body.end());
        // Compares only the end of the body, because a signature or markup may stand before the
        // key.
        EXPECT_TRUE(body.ends_with(c.served)) << "served " << body;
        EXPECT_EQ(answer->content_type, c.type);
    }
}

TEST(PageProtocol, WithoutAnEntryPageAMissingPathFails) {
    // With no "/index.html" in the table, the last fallback has nothing to serve. Naming the map
    // type makes clear that the inner braces are one key with its prefix.
    const FakeAssets bare(std::map<std::string, std::string>{{"/assets/a.js", ""}});
    // The entry page is asked for directly, through "/", and as the fallback for a route and for a
    // missing asset; each way must give no answer, not an empty page.
    for (const std::string_view request : {"/", "/settings", "/index.html", "/assets/b.js"}) {
        EXPECT_FALSE(fw::answer_page_request(bare, request).has_value()) << request;
    }
    // A stored file is still served, so the failures above come from the missing entry page and
    // not from a table that answers nothing.
    ASSERT_TRUE(fw::answer_page_request(bare, "/assets/a.js").has_value());
}

}  // namespace

// The test build's answers to the print dialog, in a real web view on a display of the suite's own: a
// frame of the page calls print(), WebKit shows GTK's print dialog for that frame, and the scripted
// answer prints it into a PDF file or cancels.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bridge_fixtures.h"
#include "framework/linux/scripted_answers.h"
#include "xvfb_display.h"

namespace fw::gtk {
namespace {

using fw::testing::spin_until;
using fw::testing::TempFolder;

const auto* const display = ::testing::AddGlobalTestEnvironment(new fw::testing::XvfbDisplay);

// The top page shows a line of its own; its hidden frame holds many lines and prints itself once
// loaded, as the export's print frame does. The page's title tells whether print() has returned and
// whether the frame heard the end of printing.
constexpr const char* page = R"html(<!doctype html><body><p>Top page line</p>
<script>
function printFrame(frame) {
  let returned = false;
  let ended = false;
  const show = () => (document.title = (returned ? 'returned' : 'printing') + (ended ? ', afterprint' : ''));
  frame.contentWindow.addEventListener('afterprint', () => { ended = true; show(); }, { once: true });
  setTimeout(() => {
    frame.contentWindow.print();
    returned = true;
    show();
  });
}
const lines = Array.from({ length: 150 }, (_, i) => '<p>Frame line ' + i + '</p>').join('');
const frame = document.createElement('iframe');
frame.setAttribute('style', 'position:fixed;left:-100000px;width:900px;height:1px;border:0');
document.body.append(frame);
frame.addEventListener('load', () => printFrame(frame), { once: true });
frame.srcdoc = '<!doctype html><body>' + lines + '</body>';
</script>)html";

std::string run_command(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, read);
        ::pclose(pipe);
    }
    return output;
}

class PrintAnswerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        answer_print_dialogs(view_, scripted_dialogs(script_));
        gtk_widget_show_all(window_);
    }

    void TearDown() override { gtk_widget_destroy(window_); }

    void answer(const std::string& line) { std::ofstream(script_, std::ios::app) << line << '\n'; }

    // Loads the page and answers its title once it is `wanted`, or whatever it is after a minute.
    std::string print_frame(const std::string& wanted) {
        webkit_web_view_load_html(view_, page, "about:blank");
        std::string title;
        spin_until(
            [&] {
                const char* now = webkit_web_view_get_title(view_);
                title = now == nullptr ? "" : now;
                return title == wanted;
            },
            60);
        return title;
    }

    TempFolder folder_;
    std::string script_ = folder_ / "answers.jsonl";
    std::string pdf_ = folder_ / "printed page.pdf";
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

TEST_F(PrintAnswerTest, APrintAnswerPrintsTheCallingFrameIntoAnA4Pdf) {
    answer(R"({"print": ")" + pdf_ + R"("})");
    EXPECT_EQ(print_frame("returned, afterprint"), "returned, afterprint");
    ASSERT_TRUE(spin_until([&] { return std::filesystem::exists(pdf_) && std::filesystem::file_size(pdf_) > 0; }, 30));

    const std::string quoted = "'" + pdf_ + "'";
    const std::string text = run_command("pdftotext " + quoted + " -");
    EXPECT_NE(text.find("Frame line 0\n"), std::string::npos) << text.substr(0, 300);
    EXPECT_NE(text.find("Frame line 149\n"), std::string::npos);
    EXPECT_EQ(text.find("Top page line"), std::string::npos) << "the top page was printed instead of the frame";
    const std::string info = run_command("pdfinfo " + quoted);
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
}

TEST_F(PrintAnswerTest, ACancelClosesTheDialogWithoutPrinting) {
    answer(R"({"cancel": true})");
    EXPECT_EQ(print_frame("returned"), "returned");
    EXPECT_FALSE(std::filesystem::exists(pdf_));
    // The cancel was the dialog's answer: the next print takes the next line.
    answer(R"({"print": ")" + pdf_ + R"("})");
    EXPECT_EQ(print_frame("returned, afterprint"), "returned, afterprint");
    EXPECT_TRUE(spin_until([&] { return std::filesystem::exists(pdf_); }, 30));
}

TEST_F(PrintAnswerTest, WithoutAFittingAnswerNothingPrintsAndPrintReturns) {
    answer("");
    EXPECT_EQ(print_frame("returned"), "returned");
    answer(R"({"path": ")" + pdf_ + R"("})");
    EXPECT_EQ(print_frame("returned"), "returned") << "an answer for another dialog is used up and prints nothing";
    EXPECT_FALSE(std::filesystem::exists(pdf_));
}

}  // namespace
}  // namespace fw::gtk

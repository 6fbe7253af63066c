// viewer_report_bench.cpp - the headers table, the attachments list, the quality report and previews
// under load.
//
// Offscreen. Prints wall times and the longest single main-thread step of each action. With
// "--grabs DIR" it also saves pictures of the headers table, an attachments list and a report.
#include "../tests/RepeatedText.hpp"
#include "BenchViewModel.hpp"
#include "TimedApplication.hpp"

#include "checks/EmailQualityValidator.hpp"
#include "viewer/attachments/AttachmentListView.hpp"
#include "viewer/attachments/AttachmentPreview.hpp"
#include "viewer/attachments/AttachmentPreviewWindow.hpp"
#include "viewer/attachments/AttachmentsSection.hpp"
#include "viewer/checks/EmailChecksView.hpp"
#include "viewer/headers/HeadersTableView.hpp"
#include "viewer/detail/MessageDetailView.hpp"
#include "widgets/DarkWindowAppearance.hpp"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using postlark::bench::Clock;
using postlark::bench::millisecondsSince;
using postlark::bench::TimedApplication;
using namespace postlark;

// Set in main before any measure call; measure resets and raises its longestStep.
TimedApplication* application = nullptr;

// Every wait in this file goes through here, so all of them share the limit passed to runUntil.
void runUntilDone(const std::function<bool()>& done) {
    postlark::bench::runUntil(done, 300000);
}

// The action's synchronous part is the first step, and its time is folded into longestStep so it
// counts even when no later step is longer; the loop then runs until `done`, plus one more pass
// for what the last step queued.
void measure(const std::string& label, const std::function<void()>& action,
             const std::function<bool()>& done) {
    application->longestStep = 0;
    const auto start = Clock::now();
    action();
    const double first = millisecondsSince(start);
    application->longestStep = std::max(application->longestStep, first);
    runUntilDone(done);
    QApplication::processEvents();
    std::printf("%-44s %9.1f ms total, first step %7.1f ms, longest step %7.1f ms\n", label.c_str(),
                millisecondsSince(start), first, application->longestStep);
    // Flushes so each line appears at once when the output is piped.
    std::fflush(stdout);
}

// Builds an in-memory record with a fresh id and a raw path derived from it; `adjust` runs last,
// so it can override these and read rawDataRelativePath.
MessagePtr record(const std::function<void(EmailMessage&)>& adjust) {
    auto message = std::make_shared<EmailMessage>();
    message->id = UUID::random();
    message->folder = "INBOX";
    message->subject = "Bench";
    message->rawDataRelativePath = "INBOX/" + message->id.string() + "/raw.eml";
    adjust(*message);
    return message;
}

QByteArray pdfOfPages(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The writer draws into the in-memory buffer; the PDF is only complete once the painter has
    // ended.
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // A new page for every page after the first, so there are exactly `pages` pages.
        if (page > 0)
            writer.newPage();
        // The text differs on every page, "Page 1" to "Page N".
        painter.drawText(200, 200, QStringLiteral("Page %1").arg(page + 1));
        painter.drawRect(150, 300, 4000, 3000);
    }
    painter.end();
    return bytes;
}

/// A PNG of noise, which hardly compresses: about `mebibytes` MiB.
QByteArray noisePNG(int mebibytes) {
    // ARGB32 takes 4 bytes a pixel, so side = √(MiB × 1,048,576 / 4); for 50 that is √13,107,200 ≈
    // 3,620, and 3,620² pixels hold about 50 MiB.
    const int side = static_cast<int>(std::sqrt(mebibytes * 1024.0 * 1024.0 / 4.0));
    QImage image(side, side, QImage::Format_ARGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        // Each pixel gets a random 32-bit value, alpha included.
        for (int x = 0; x < side; ++x)
            line[x] = random->generate();
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 0 asks for the smallest PNG; random pixels still leave the file near its raw size.
    image.save(&buffer, "PNG", 0);
    return bytes;
}

void previewBench(const char* label, const QByteArray& bytes, const char* type) {
    // The one shared window is reused by every preview case.
    AttachmentPreviewWindow& window = AttachmentPreviewWindow::shared();
    AttachmentPreview prepared;
    // `prepared` is built before the clock starts, so only fromBytes is timed here, apart from the
    // show that measure times.
    const auto start = Clock::now();
    prepared = AttachmentPreview::fromBytes(bytes, QString::fromUtf8(label), QString::fromUtf8(type));
    std::printf("%-44s %9.1f ms preparing %.1f MiB (off the main thread in the viewer)\n", label,
                millisecondsSince(start), bytes.size() / 1048576.0);
    measure(
        std::string(label) + ": show and first paint",
        [&] {
            // The preview is moved into the window and not used afterwards.
            window.showPreview(std::move(prepared));
            window.grab();
        },
        [&] {
            // Done at once for images; for a PDF, only when the document reports Ready.
            return !window.pdfDocument() || window.shownKind() != AttachmentPreview::Kind::pdf ||
                   window.pdfDocument()->status() == QPdfDocument::Status::Ready;
        });
    // The page count and a repaint after loading are printed only for PDFs.
    if (window.shownKind() == AttachmentPreview::Kind::pdf) {
        std::printf("%-44s pages %d\n", label, window.pdfDocument()->pageCount());
        measure(
            std::string(label) + ": paint after ready", [&] { window.grab(); }, [] { return true; });
    }
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TimedApplication app(argc, argv);
    application = &app;
    QString grabs;
    std::string only; // "--only attachments" runs that case alone
    // Each flag takes the next argument; a flag given as the last argument is ignored, and a
    // repeated flag keeps its last value.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--grabs")
            grabs = QString::fromLocal8Bit(argv[i + 1]);
        if (std::string(argv[i]) == "--only")
            only = argv[i + 1];
    }
    // With no --only every case runs; otherwise only the named one.
    const auto runs = [&](const char* name) { return only.empty() || only == name; };

    bench::BenchFolders folders;
    bench::BenchViewModel inbox(folders.path(), folders.store());
    InboxViewModel& model = inbox.model;
    // Blocks until the refresh finishes, before the view is built on the model.
    QCoro::waitFor(model.refresh());

    MessageDetailView view(model, inbox.defaults);
    view.resize(900, 1000);
    // Qualified because the view's own show takes a message; this calls the widget's show.
    view.QScrollArea::show();
    QApplication::processEvents();

    // Headers mode with 10,000 distinct names.
    const MessagePtr manyHeaders = record([](EmailMessage& m) {
        // 10,000 distinct header names, "X-Header-0" to "X-Header-9999".
        for (int i = 0; i < 10'000; ++i)
            m.headers["X-Header-" + std::to_string(i)] =
                "value " + std::to_string(i) + " with a few words in it";
    });
    // Set whether or not the headers case runs, so the attachments case also runs in headers mode.
    model.setViewMode(MessageViewMode::headers);
    if (runs("headers")) {
        measure(
            "headers mode, 10,000 names", [&] { view.show(manyHeaders); },
            [&] { return view.headersTable(); });
        // Done is true at once: the time covers the resize and the one extra pass in measure.
        measure(
            "headers table, resize to 700 px", [&] { view.resize(700, 1000); }, [] { return true; });
        // Restores the width for the following cases.
        view.resize(900, 1000);
        QApplication::processEvents();
    }

    // 2,000 attachments.
    const MessagePtr manyAttachments = record([](EmailMessage& m) {
        m.headers["From"] = "a@b";
        for (int i = 0; i < 2'000; ++i) {
            EmailAttachment a;
            a.id = UUID::random();
            a.fileName = "report-" + std::to_string(i) + ".pdf";
            a.mimeType = "application/pdf";
            // Sizes run from 0 to 1,999,000 bytes in steps of 1,000.
            a.size = 1000 * i;
            // Cuts the raw path after its last '/': "INBOX/<id>/raw.eml" gives
            // "INBOX/<id>/attachments/report-N.pdf".
            a.storage.relativePath = m.rawDataRelativePath.substr(0, m.rawDataRelativePath.rfind('/')) +
                                     "/attachments/" + a.fileName;
            m.attachments.push_back(a);
        }
    });
    if (runs("attachments"))
        measure(
            "2,000 attachments", [&] { view.show(manyAttachments); },
            [&] { return !view.attachmentsSection()->isBuilding(); });

    // The report of each hostile body.
    using testing_support::repeatedTo;
    // 7 << 20 is 7,340,032 bytes.
    constexpr std::size_t hostile = 7 << 20;
    // Each body is built by its lambda only when its case runs.
    const std::pair<const char*, std::function<std::string()>> bodies[] = {
        {"7 MB of \"<img \"", [] { return repeatedTo("<img ", hostile); }},
        {"7 MB of \"<a \"", [] { return repeatedTo("<a ", hostile); }},
        {"7 MB of \"<meta name=\"", [] { return repeatedTo("<meta name = ", hostile); }},
        {"7 MB of \"<p \"", [] { return repeatedTo("<p ", hostile); }},
        {"7 MB src value", [] { return "<img src=\"http://" + repeatedTo("a", hostile) + "\" alt=\"x\">"; }},
        {"7 MB of \"<a>\"", [] { return repeatedTo("<a>", hostile); }},
    };
    model.setViewMode(MessageViewMode::checks);
    for (const auto& [label, body] : bodies) {
        // Checked inside the loop, so the loop ends on its first pass when the reports are not
        // selected.
        if (!runs("reports"))
            break;
        const MessagePtr message = record([&, &make = body](EmailMessage& m) {
            m.htmlBody = make();
            m.textBody = "text";
        });
        // Validation is timed on its own, directly, apart from the view's showing of the report.
        const auto validated = Clock::now();
        const EmailQualityReport report = EmailQualityValidator::validate(*message);
        std::printf("%-44s %9.1f ms validating (links %zu, images %zu)\n", label,
                    millisecondsSince(validated), report.brokenLinks.size(), report.brokenImages.size());
        measure(
            std::string("report of ") + label, [&] { view.show(message); },
            [&] { return view.checksReport() && view.checksReport()->report(); });
    }

    if (runs("previews")) {
        previewBench("300-page PDF", pdfOfPages(300), "application/pdf");
        previewBench("50 MiB PNG", noisePNG(50), "image/png");
    }

    // Pictures only with --grabs: one sample message with assorted headers, links, an image
    // without a source and three attachments, one with an upper-case type.
    if (!grabs.isEmpty()) {
        const MessagePtr sample = record([](EmailMessage& m) {
            m.headers = {
                {"From", "Ada <ada@example.com>"},
                {"To", "team@example.com"},
                {"Subject", "Quarterly report & figures"},
                {"Date", "Sun, 13 Dec 2026 05:00:00 +0000"},
                {"content-type", "multipart/mixed; boundary=\"b\""},
                {"DKIM-Signature", "v=1; a=rsa-sha256; d=example.com; s=s1; b=" + std::string(300, 'Q')},
                {"X-Mailer", "Mailer 2.0"}};
            m.htmlBody = "<html><body><p style=\"font-family: Comic\">Hi</p><a href=\"#\">Buy</a>"
                         "<a href=\"page.html\">More</a><img src=\"\"></body></html>";
            for (const auto& [name, type, size] :
                 {std::tuple{"report.pdf", "application/pdf", 2048},
                  std::tuple{"photo.JPG", "IMAGE/JPEG", 1'500'000},
                  std::tuple{"archive.tar.gz", "application/gzip", 5'000'000}}) {
                EmailAttachment a;
                a.id = UUID::random();
                a.fileName = name;
                a.mimeType = type;
                a.size = size;
                m.attachments.push_back(a);
            }
        });
        // The dark appearance is applied before any picture is taken.
        DarkWindowAppearance::applyTo(&view);
        view.resize(900, 1200);
        model.setViewMode(MessageViewMode::headers);
        view.show(sample);
        runUntilDone([&] { return view.headersTable() && !view.attachmentsSection()->isBuilding(); });
        // After the table and list are ready, a further 300 ms of loop turns before the pictures.
        const auto settled = Clock::now() + std::chrono::milliseconds(300);
        runUntilDone([&] { return Clock::now() > settled; });
        std::printf("headers body %d rows %d\n", view.headersTable()->bodyHeight(),
                    view.headersTable()->verticalHeader()->length());
        view.headersTable()->grab().save(grabs + QStringLiteral("/headers.png"));
        AttachmentListView* attachments = view.attachmentsSection()->list();
        // Selects the second row and gives the list focus, so the picture shows a selected row.
        attachments->setCurrentIndex(attachments->model()->index(1, 0));
        attachments->setFocus();
        QApplication::processEvents();
        view.attachmentsSection()->grab().save(grabs + QStringLiteral("/attachments.png"));
        model.setViewMode(MessageViewMode::checks);
        runUntilDone([&] { return view.checksReport() && view.checksReport()->report(); });
        // Expands the checklist; the two passes let the resulting layout settle before the grab.
        view.checksReport()->setChecklistExpanded(true);
        QApplication::processEvents();
        QApplication::processEvents();
        view.checksReport()->grab().save(grabs + QStringLiteral("/report.png"));
        view.grab().save(grabs + QStringLiteral("/column.png"));
    }
    return 0;
}

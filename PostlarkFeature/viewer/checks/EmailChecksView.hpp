// EmailChecksView.hpp - the checks mode: the quality report of the shown message.
#pragma once

#include "checks/EmailQualityReport.hpp"
#include "model/EmailMessage.hpp"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace postlark {

class EmailScoreDial;

/// The quality report of one message: a summary (score dial, verdict, severity capsule, when it was
/// generated, "Re-run"), the findings in up to five sections of at most 500 rows each
/// (`QualityReportSection`, rows added `rowBatchSize` per event-loop turn) or an empty state, and
/// the collapsible factor checklist. Every part wraps within the width it is given, down to the
/// detail column's narrowest: the summary's texts go below the dial, the status row onto two lines.
///
/// The rules run on the task pool: on hostile bodies of several megabytes they take seconds, which
/// the window must not freeze for. A run's result is applied only while the message id and the
/// run counter are still those it started with, so a late result never lands on another message
/// or over a newer run. Until the first result for an id the view is empty (no placeholder); a new
/// id collapses the checklist and empties the view, a re-run keeps both the checklist and the
/// report shown until the new one arrives. No report is cached.
///
/// Threading: main thread. Ownership: a QObject child of its parent; keeps the message record and
/// the report it shows. Errors: none (the rules always give a report).
class EmailChecksView final : public QWidget {
    Q_OBJECT

public:
    /// Finding rows built per event-loop turn: hundreds of rows at once stall the window.
    static constexpr std::size_t rowBatchSize = 100;
    /// The narrowest the summary's texts get beside the dial; a narrower view puts them below it.
    static constexpr int summaryColumnMinimumWidth = 240;

    explicit EmailChecksView(QWidget* parent = nullptr);
    ~EmailChecksView() override;

    /// Shows the report of `message` (a record with its bodies); the same id again changes nothing.
    void setMessage(MessagePtr message);
    /// Validates the current message again.
    void rerunChecks();

    // Inspection, for tests and the accessibility tree.
    const std::optional<EmailQualityReport>& report() const { return report_; }
    bool isRunning() const { return running_; }
    /// Whether rows of the shown report are still being added.
    bool isBuildingRows() const { return pendingSection_ < pending_.size(); }
    bool isChecklistExpanded() const { return expanded_; }
    void setChecklistExpanded(bool expanded);
    EmailScoreDial* dial() const { return dial_; }
    QString verdictTitle() const;
    QString verdictDescription() const;
    QString generatedText() const;
    QPushButton* rerunButton() const { return rerun_; }
    QPushButton* checklistHeader() const { return checklistHeader_; }
    QWidget* checklistBody() const { return checklistBody_; }
    /// The findings area: the sections or the empty state.
    QWidget* findings() const { return findings_; }

signals:
    /// A report was applied.
    void reportShown();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> run(MessagePtr message, std::uint64_t counter);
    void apply(EmailQualityReport report);
    void clear();
    void updateGeneratedText();
    void styleChecklistHeader();
    QWidget* buildFindings(const EmailQualityReport& report);
    void buildRows(std::uint64_t generation);

    /// A section whose rows are still to be added, before its `trailing` last items.
    struct PendingSection {
        QVBoxLayout* layout;
        std::vector<const EmailCheckResult*> checks;
        std::vector<const EmailResourceIssue*> issues;
        int trailing;
    };

    MessagePtr message_;
    std::optional<EmailQualityReport> report_;
    std::uint64_t runs_ = 0;
    bool running_ = false;
    bool expanded_ = false;

    QWidget* content_;
    EmailScoreDial* dial_;
    QLabel* verdictTitle_;
    QLabel* verdictDescription_;
    QWidget* capsule_;
    QLabel* generated_;
    QPushButton* rerun_;
    QVBoxLayout* findingsSlot_;
    QWidget* findings_ = nullptr;
    std::vector<PendingSection> pending_;
    std::size_t pendingSection_ = 0;
    std::size_t pendingRow_ = 0;
    std::uint64_t buildGeneration_ = 0;
    QPushButton* checklistHeader_;
    QWidget* checklistBody_;
};

} // namespace postlark

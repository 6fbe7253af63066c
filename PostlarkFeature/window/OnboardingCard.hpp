// OnboardingCard.hpp - the detail column's first-run card: where to send mail and how to configure it.
#pragma once

#include "window/OnboardingSnippet.hpp"

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QToolButton;

namespace postlark {

class Clipboard;
class InboxViewModel;
class RebuildScheduler;

/// Shown while no mail has arrived: the SMTP endpoint with a copy button, a hint that the SMTP user
/// name names the mailbox, a warning with "Start Server" while the capture server is stopped, and an
/// example configuration for one of three frameworks, copyable too. It follows the view model's
/// `configuration`, `isServerRunning` and `isBusy` (one rebuild per event-loop turn). The chosen
/// snippet is the main window's state: the card shows what it is given and reports the user's choice.
///
/// Endpoint and snippet are plain, selectable text (the bind address is shown as stored). A copy
/// clears the clipboard, then puts the one text on it. The card's column takes the width offered,
/// up to `maximumContentWidth`, centred; it never gets narrower than its content, and the snippet
/// text keeps clear of the copy button laid over its box.
///
/// Threading: main thread. Ownership: a QObject child of its parent; `model` and `clipboard` are
/// borrowed and outlive it. Errors: none; a failed start is reported by the view model.
class OnboardingCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumContentWidth = 460;

    OnboardingCard(InboxViewModel& model, Clipboard& clipboard, OnboardingSnippet snippet,
                   QWidget* parent = nullptr);

    OnboardingSnippet selectedSnippet() const { return snippet_; }
    /// Shows `snippet` in the picker and the snippet box; emits nothing.
    void setSelectedSnippet(OnboardingSnippet snippet);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    /// The user picked another snippet in the picker.
    void snippetChosen(OnboardingSnippet snippet);

private:
    QWidget* makeHeader();
    QWidget* makeEndpointBox();
    QWidget* makeMailboxHint();
    QWidget* makeServerWarning();
    QWidget* makeExampleConfiguration();
    QToolButton* makeCopyButton(const QString& objectName);
    void copyToClipboard(const QString& text);
    void rebuild();

    InboxViewModel& model_;
    Clipboard& clipboard_;
    OnboardingSnippet snippet_;
    RebuildScheduler* rebuild_;

    QWidget* content_ = nullptr;
    QLabel* endpointLine_ = nullptr;
    QWidget* serverWarning_ = nullptr;
    QPushButton* startServer_ = nullptr;
    QButtonGroup* snippetPicker_ = nullptr;
    QLabel* snippetText_ = nullptr;
};

} // namespace postlark

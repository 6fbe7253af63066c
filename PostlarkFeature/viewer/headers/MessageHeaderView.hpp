// MessageHeaderView.hpp - the top of the detail column: subject, address rows, time, tags, divider.
#pragma once

#include "model/EmailMessage.hpp"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace postlark {

class InboxViewModel;
class MessageTagsEditor;
class WrappingLabel;

/// Shows the subject ("(No Subject)" when it has no characters) at 26 px semibold, the From, To and
/// present Reply-To, Cc and Bcc rows split into name and bracketed address, the capture time at the
/// right, the tag editor and a divider. All mail text is plain and selectable; subjects and names
/// wrap, an address never breaks inside itself (`HeaderAddressValue`).
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class MessageHeaderView : public QWidget {
    Q_OBJECT

public:
    static constexpr int labelWidth = 44;

    explicit MessageHeaderView(InboxViewModel& model, QWidget* parent = nullptr);

    /// Shows `message` (a record with or without bodies: only headers and envelope are read).
    void setMessage(const MessagePtr& message);

    WrappingLabel* subjectLabel() const { return subject_; }
    QLabel* timeLabel() const { return time_; }
    MessageTagsEditor* tagsEditor() const { return tags_; }
    /// The shown address rows as "label|name|address" texts, for tests and accessibility checks.
    QStringList rowTexts() const;

private:
    WrappingLabel* subject_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* time_ = nullptr;
    MessageTagsEditor* tags_ = nullptr;
};

} // namespace postlark

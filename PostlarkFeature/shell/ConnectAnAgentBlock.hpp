// ConnectAnAgentBlock.hpp - the API's URLs and the agent registration command, each with Copy.
#pragma once

#include "model/ServerConfiguration.hpp"

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace postlark {

class WholeWordsText;

/// "Connect an agent": the Base URL and MCP endpoint rows and the registration command with the
/// note about its token, all derived from a draft configuration by `SettingsDraft`. When the draft's
/// API bind address is neither an IP address nor a host name the rows show "—", the command box
/// asks for a usable address, every Copy is disabled and the token note is hidden.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class ConnectAnAgentBlock : public QWidget {
    Q_OBJECT

public:
    /// Called with the text to copy and whether it carries the access token.
    using CopyAction = std::function<void(const std::string& text, bool secret)>;

    ConnectAnAgentBlock(CopyAction onCopy, QWidget* parent = nullptr);

    /// Shows the values of `draft`.
    void showDraft(const ServerConfiguration& draft);

    QLabel* baseURLValue() const { return baseURL_; }
    QLabel* mcpURLValue() const { return mcpURL_; }
    WholeWordsText* commandText() const { return command_; }
    QLabel* note() const { return note_; }
    QPushButton* baseURLCopy() const { return baseURLCopy_; }
    QPushButton* mcpURLCopy() const { return mcpURLCopy_; }
    QPushButton* commandCopy() const { return commandCopy_; }

private:
    QLabel* addURLRow(const QString& label, QPushButton*& copy);

    CopyAction onCopy_;
    QLabel* baseURL_;
    QLabel* mcpURL_;
    WholeWordsText* command_;
    QLabel* note_;
    QPushButton* baseURLCopy_ = nullptr;
    QPushButton* mcpURLCopy_ = nullptr;
    QPushButton* commandCopy_ = nullptr;
    std::string commandValue_;
    bool commandIsSecret_ = false;
};

} // namespace postlark

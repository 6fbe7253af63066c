// FakeSettingsModel.hpp - a settings model that records saves, starts and stops, with stops that can wait.
#pragma once

#include "api/APIAccessPolicy.hpp"
#include "shell/SettingsModel.hpp"

#include <coroutine>
#include <string>
#include <utility>
#include <vector>

namespace postlark::testing {

/// `calls` lists "save", "stop" and "start" in order (a start or stop that finds the listeners
/// already in that state does nothing and is not listed). With `holdStops` set, each stop waits
/// until `releaseStops` before the listeners count as stopped.
class FakeSettingsModel final : public SettingsModel {
public:
    const ServerConfiguration& configuration() const override { return configuration_; }
    void setConfiguration(ServerConfiguration value) override {
        calls.push_back("save");
        configuration_ = APIAccessPolicy::ensuringToken(value);
    }
    bool isServerRunning() const override { return running; }
    QCoro::Task<> startServer() override {
        if (running)
            co_return;
        calls.push_back("start");
        startedWith.push_back(configuration_);
        running = true;
    }
    QCoro::Task<> stopServer() override {
        if (!running)
            co_return;
        calls.push_back("stop");
        if (holdStops)
            co_await HeldStop{*this};
        running = false;
    }

    bool playSoundOnNewMail() const override { return playSound; }
    void setPlaySoundOnNewMail(bool value) override { set(playSound, value); }
    bool decodeQuotedPrintableInRaw() const override { return decodeQuotedPrintable; }
    void setDecodeQuotedPrintableInRaw(bool value) override { set(decodeQuotedPrintable, value); }
    LinkOpenBehavior linkOpenBehavior() const override { return links; }
    void setLinkOpenBehavior(LinkOpenBehavior value) override { set(links, value); }

    /// Sets the configuration in force without recording a save.
    void preset(ServerConfiguration value) { configuration_ = std::move(value); }
    /// Resumes every stop that waits; answers how many there were.
    std::size_t releaseStops() {
        auto waiting = std::exchange(heldStops, {});
        for (auto handle : waiting)
            handle.resume();
        return waiting.size();
    }

    bool running = false;
    bool holdStops = false;
    bool playSound = true;
    bool decodeQuotedPrintable = false;
    LinkOpenBehavior links = LinkOpenBehavior::defaultBrowser;
    std::vector<std::string> calls;
    std::vector<ServerConfiguration> startedWith;
    std::vector<std::coroutine_handle<>> heldStops;

private:
    struct HeldStop {
        FakeSettingsModel& model;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { model.heldStops.push_back(handle); }
        void await_resume() const noexcept {}
    };

    template <class T> void set(T& field, T value) {
        if (field == value)
            return;
        field = value;
        emit preferencesChanged();
    }

    ServerConfiguration configuration_;
};

} // namespace postlark::testing

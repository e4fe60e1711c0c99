// A UI-services double that records what core code asked of the user
// interface and answers from a script. Install it for the lifetime of a test
// with ScopedUiServices.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/UiServices.h"

class RecordingUiServices : public IUiServices {
public:
    std::vector<std::string> warnings;
    std::vector<std::string> messages;
    std::vector<std::string> debugOutput;
    std::vector<int32_t> cursorHistory;
    std::deque<TMsgBoxResult> answers; // popped by messageBox; empty: mrCancel
    std::map<int32_t, int16_t> keyStates;
    int32_t cursor = IDC_ARROW_ID;
    int pumps = 0;
    int progressSteps = 0;
    int32_t cancelProgressAt = -1; // stepProgress(position >= this) answers false

    void showWarningBox(const std::string& text, uintptr_t) override { warnings.push_back(text); }
    TMsgBoxResult messageBox(const std::string& text, TMsgBoxButtons, TMsgBoxIcon) override {
        messages.push_back(text);
        if (answers.empty()) return mrCancel;
        TMsgBoxResult r = answers.front();
        answers.pop_front();
        return r;
    }
    int32_t setCursor(int32_t id) override {
        int32_t prev = cursor;
        cursor = id;
        cursorHistory.push_back(id);
        return prev;
    }
    int16_t getKeyState(int32_t vk) override {
        auto it = keyStates.find(vk);
        return it == keyStates.end() ? 0 : it->second;
    }
    bool getInputState() override { return false; }
    void outputDebugString(const std::string& text) override { debugOutput.push_back(text); }
    void processMessages() override { ++pumps; }
    void beginProgress(const std::string&, int32_t) override {}
    bool stepProgress(int32_t position) override {
        ++progressSteps;
        return cancelProgressAt < 0 || position < cancelProgressAt;
    }
    void endProgress() override {}

    void pressKey(int32_t vk) { keyStates[vk] = int16_t(0xFF80); }
    void releaseKey(int32_t vk) { keyStates.erase(vk); }
};

// Installs a RecordingUiServices for the scope and restores the previous one.
class ScopedUiServices {
public:
    ScopedUiServices() : m_prev(setUiServices(&ui)) {}
    ~ScopedUiServices() { setUiServices(m_prev); }
    ScopedUiServices(const ScopedUiServices&) = delete;
    ScopedUiServices& operator=(const ScopedUiServices&) = delete;
    RecordingUiServices ui;

private:
    IUiServices* m_prev;
};

/*
 * Decides which keys can act as shortcuts without a modifier, and builds the menu caption that
 * shows a command's key.
 */
#include "app/shortCutManager.h"
#include "platform/VirtualKeys.h"

bool isShortCutCandidateKey(uint16_t key, bool shift, bool alt, bool ctrl) {
    if (shift || alt || ctrl) return true;
    return key != vk::BACK && key != vk::RETURN && key != vk::INSERT && key != vk::DELETE_;
}

std::string menuCaptionWithKey(const std::string& caption, const CShortCutMngr& keys, uint16_t command) {
    // Cutting at the tab lets repeated calls replace the key: "Save\tCtrl+S" starts again from
    // "Save".
    std::string text = caption.substr(0, caption.find('\t'));
    text += '\t';
    for (int i = 0; i < keys.count(); ++i) {
        const CShortCutObj* o = keys.getObj(i);
        if (o->FCommand == command && o->FKey != 0) {
            text += keys.getKeyString(i);
            break;
        }
    }
    text += '\0';
    return text;
}

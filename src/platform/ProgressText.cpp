/*
 * Passes progress text on when the installed UI services implement IProgressText.
 */
#include "platform/ProgressText.h"

#include "platform/UiServices.h"

void progressMessage(const std::string& text) {
    if (auto* p = dynamic_cast<IProgressText*>(&uiServices())) p->progressMessage(text);
}

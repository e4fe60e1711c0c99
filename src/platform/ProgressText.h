// The line of an open progress dialog that says what is being done, for
// services that show one: a long operation names each part as it reaches
// it; services without such a line take no notice.
#pragma once

#include <string>

class IProgressText {
public:
    virtual ~IProgressText() = default;
    virtual void progressMessage(const std::string& text) = 0;
};

// Tells the installed services, when they show the line.
void progressMessage(const std::string& text);

#include "platform/host/readfailure.h"

#include <cctype>
#include <cstring>

std::string ReadFailureText(int error, bool inPart) {
    std::string cause = std::strerror(error);
    // The C library's texts start a sentence; here they follow a colon.
    if (cause.size() > 1 && std::isupper(static_cast<unsigned char>(cause[0])) &&
        !std::isupper(static_cast<unsigned char>(cause[1]))) {
        cause[0] = char(std::tolower(static_cast<unsigned char>(cause[0])));
    }
    return (inPart ? "read only in part: " : "cannot be read: ") + cause;
}

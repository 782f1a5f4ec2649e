/*
 * Sorts host error numbers into a few causes and words each one. LeftCauseWords switches on the
 * result of LeftCauseOf, so a new cause needs a case in both.
 */
#include "platform/dosfs/leftcause.h"

#include <cerrno>
#include <cstring>

LeftCause LeftCauseOf(int error) {
    switch (error) {
        case EXDEV: return LeftCause::MountPoint;
        case EACCES:
        case EPERM: return LeftCause::Permission;
        case EBUSY:
        case ETXTBSY: return LeftCause::InUse;
        case ESTALE: return LeftCause::NewSinceListing;
        case EROFS: return LeftCause::WriteProtected;
        default: return LeftCause::Other;
    }
}

std::string LeftCauseWords(int error) {
    switch (LeftCauseOf(error)) {
        case LeftCause::MountPoint: return "Another file system is mounted there";
        case LeftCause::Permission: return "You have no permission to delete it";
        case LeftCause::InUse: return "It is in use";
        case LeftCause::NewSinceListing: return "It is new since the listing";
        case LeftCause::WriteProtected: return "The disk is write-protected";
        case LeftCause::Other: break;
    }
    std::string text = std::strerror(error);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
    return text.substr(0, 40);
}

#include "platform/dosfs/dosdevices.h"

DosDevice DeviceOfName(const std::string& path) {
    std::string name = path;
    if (!name.empty() && name.back() == ':') name.pop_back();
    size_t cut = name.find_last_of("\\/:");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    name = name.substr(0, name.find('.'));
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    if (name == "LPT1" || name == "PRN") return DosDevice::Lpt1;
    if (name == "LPT2") return DosDevice::Lpt2;
    if (name == "NUL") return DosDevice::Null;
    // The console and the serial ports have no home here; the names stay
    // devices all the same, so that no host file is made under them.
    for (const char* device : {"CON", "AUX", "COM1", "COM2", "COM3", "COM4", "LPT3", "CLOCK$"}) {
        if (name == device) return DosDevice::Unreachable;
    }
    return DosDevice::None;
}

int PrinterPort(const std::string& path) {
    DosDevice d = DeviceOfName(path);
    return d == DosDevice::Lpt1 ? 1 : d == DosDevice::Lpt2 ? 2 : 0;
}

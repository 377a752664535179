/*
 * Formats transcript lines and escapes texts as JSON.
 */
#include "platform/transcript.h"

#include <cstdio>

namespace platform {

void LineTranscript::record(std::string_view event, std::string_view fields) {
    std::string line = std::to_string(step_());
    line += ' ';
    line += event;
    // Without fields the line ends after the event, with no trailing space.
    if (!fields.empty()) {
        line += ' ';
        line += fields;
    }
    sink_(line);
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    // Unsigned, so UTF-8 bytes from 0x80 up do not count as below 0x20 and pass through unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace platform

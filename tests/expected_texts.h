// The message texts as a user reads them, written out here independently of the product's
// own constants, so that a changed word in the product shows as a failure.
#pragma once

#include <string>

inline std::string successMessage(const std::string& path, const std::string& word) {
    return "========== SUCCCESS ===========\nInstaller has successfully modified this file:\n" +
           path + ".\n\nTime-Display patch " + word + ".";
}

inline std::string unrecognizedMessage(const std::string& path) {
    return "========== ERROR! ===========\nInstaller was unable to recognize this file:\n" + path +
           ".\n\n(No modification was made.)";
}

inline std::string cannotModifyMessage(const std::string& path) {
    return "============= ERROR! ==============\n"
           "Installer was unable to find and(or) modify this file:\n" +
           path +
           ".\n\n(Make sure that the path is correct, and that the\n"
           "file is NOT marked as read-only. Also, make sure\n"
           "that the file is NOT currently used by another\n"
           "program, and that the game itself is not running.)";
}

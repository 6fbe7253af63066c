// RelocationError.cpp - why moving the program into ~/Applications did not happen.
#include "shell/RelocationError.hpp"

namespace postlark {

// Only replaceRefused and copyFailed use payload_: the first puts the folder's display name into a
// fixed sentence, and the second returns the payload whole as the message. Every other kind has a
// sentence of its own.
std::string RelocationError::description() const {
    switch (kind_) {
    case Kind::replaceRefused:
        return "There's already a copy of Postlark in " + payload_ +
               " that couldn't be replaced. Move that one to the Trash in the file manager, then try again.";
    case Kind::copyFailed:
        return payload_;
    case Kind::sandboxed:
        return "Flatpak and Snap builds are already installed.";
    case Kind::alreadyInstalled:
        return "Postlark is already installed.";
    case Kind::noWritableApplicationsFolder:
        return "Postlark couldn't write to ~/Applications. Move it there in the file manager instead.";
    case Kind::replaceCancelled:
        return "The older copy of Postlark was left where it is, so nothing was moved. Try again when you're "
               "ready to replace it.";
    }
    // Reached only when kind_ holds a value outside the listed enumerators, for example one made
    // by a cast. It then gives an empty sentence.
    return {};
}

} // namespace postlark

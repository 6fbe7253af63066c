// MonospacedFamily.hpp - a font family whose glyphs line up, whatever the machine prefers for "monospace".
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace postlark {

/// Code, endpoints and raw mail are shown in the desktop's fixed font. Qt's fixed-pitch flag for a
/// family is fontconfig's and is false for some monospaced families (Noto Sans Mono for one), so
/// what counts here is what a reader sees: "i", "m" and "W" advance alike. A machine without any
/// monospaced font resolves "monospace" to a proportional family; another installed family that
/// lines up then takes its place.
///
/// Threading: main thread (font database and metrics). Ownership: values. Errors: none; with no
/// family that lines up, the preferred one stays.
struct MonospacedFamily {
    /// Whether "i", "m" and "W" advance alike in `font`.
    static bool glyphsLineUp(const QFont& font);
    /// `preferred`'s family when its glyphs line up, else the first installed one of `candidates`
    /// whose glyphs do at `preferred`'s size, else `preferred`'s.
    static QString choose(const QFont& preferred, const QStringList& candidates);
    /// `choose` for the desktop's fixed font against every installed family (those fontconfig flags
    /// as fixed pitch first), worked out once per process.
    static QString forDesktop();
};

} // namespace postlark

// OnboardingSnippet.hpp - the kinds of example configuration the first-run card offers.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace postlark {

/// The frameworks whose SMTP settings the onboarding card writes out; the raw value is also the
/// picker's label.
enum class OnboardingSnippet { laravel, nodemailer, rails };

inline constexpr std::array<OnboardingSnippet, 3> allOnboardingSnippets{
    OnboardingSnippet::laravel, OnboardingSnippet::nodemailer, OnboardingSnippet::rails};

inline constexpr std::string_view rawValue(OnboardingSnippet snippet) {
    switch (snippet) {
    case OnboardingSnippet::laravel:
        return "Laravel";
    case OnboardingSnippet::nodemailer:
        return "Nodemailer";
    case OnboardingSnippet::rails:
        return "Rails";
    }
    return "Laravel";
}

/// Only an exact, case-sensitive raw value gives a kind.
inline constexpr std::optional<OnboardingSnippet> onboardingSnippetFromRawValue(std::string_view text) {
    for (OnboardingSnippet snippet : allOnboardingSnippets)
        if (rawValue(snippet) == text)
            return snippet;
    return std::nullopt;
}

} // namespace postlark

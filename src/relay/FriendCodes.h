#pragma once

#include <QString>

// New friend codes: a word, a hyphen and four characters that start with a digit ("OTTER-4K7Q"), the
// shape every client accepts when the code is typed.
namespace FriendCodes {

// The characters after the word's hyphen, and of link codes.
inline constexpr char alphabet[] = "ACDEFGHJKLMNPQRTUVWXY23456789";

QString make();

} // namespace FriendCodes

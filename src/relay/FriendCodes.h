#pragma once

#include <QString>

// New friend codes: a word, a hyphen and four characters that start with a digit ("OTTER-4K7Q"), the
// shape every client accepts when the code is typed.
namespace FriendCodes {

QString make();

} // namespace FriendCodes

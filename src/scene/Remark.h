#pragma once

#include <QString>

// A pair of texts: what happened, for the language model, and what he says when it does not answer.
struct Remark {
    QString situation;
    QString fallback;
};

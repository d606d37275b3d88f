#pragma once

#include <QString>

#include <vector>

namespace kavel {

// One entry of the news list: the text shown in the progress window's news line and the
// address a click on it opens.
struct AdInfo {
    QString Text;
    QString Url;
};

using NewsList = std::vector<AdInfo>;

}  // namespace kavel

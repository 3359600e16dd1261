#pragma once
// Button images drawn in code, so the platform ships no image files.
#include <QIcon>

enum class TKIcon {
    Magnifier, Note, Calendar, First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh,
    Report, Preview, Filter, SwitchView
};

// A 24 × 24 image; the icon's disabled mode is a greyed copy.
QIcon KDrawIcon(TKIcon icon);

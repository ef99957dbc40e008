// The shared texts and places (ui-shared/) in Qt's types.
#pragma once

#include "ui-shared/WindowLayout.h"

#include <QRect>
#include <QString>

#include <string_view>

inline QString QtText(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

inline QRect QtRect(Place place) { return QRect(place.x, place.y, place.width, place.height); }

#pragma once

// How well a push button's caption reads on its face, as the button is
// drawn by whatever style it has.

#include <QImage>
#include <QPushButton>
#include <QRgb>

#include <algorithm>
#include <cmath>
#include <map>

namespace vesk::test {

// Relative luminance (sRGB) and the contrast of two colours, 1 to 21.
inline double Luminance(QRgb c) {
    const auto linear = [](int v) {
        const double f = v / 255.0;
        return f <= 0.03928 ? f / 12.92 : std::pow((f + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}
inline double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a) + 0.05, lb = Luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

// The contrast of a button's caption with its face as the button is drawn:
// the face is the commonest colour inside the frame, the caption the pixel
// there that differs from it most.
inline double CaptionContrast(QPushButton* button) {
    const QImage image = button->grab().toImage();
    const QRect inside = image.rect().adjusted(4, 4, -4, -4);
    std::map<QRgb, int> count;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++count[image.pixel(x, y)];
    const QRgb face = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) {
                          return a.second < b.second;
                      })->first;
    double most = 1;
    for (const auto& [colour, n] : count)
        most = std::max(most, Contrast(colour, face));
    return most;
}

} // namespace vesk::test

// The two dialogs of Label graph: the label selector (the graph's labels and "<New>"; a double click acts as
// OK) and the graph title dialog (one line of up to 255 characters and the hint to click the place). Both
// are modal; Help calls `help`. Test hooks answer in place of the user.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voltrace::ui {

inline constexpr int kLabelTextLimit = 255;

// The index of the chosen item; none on Cancel.
[[nodiscard]] std::optional<int> ChooseLabel(QWidget* parent, const std::vector<std::string>& items,
                                             const std::function<void()>& help);

// The text entered, starting from `initial`; none on Cancel.
[[nodiscard]] std::optional<std::string> EditLabelText(QWidget* parent, std::string_view initial,
                                                       const std::function<void()>& help);

}  // namespace voltrace::ui

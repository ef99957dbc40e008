// The one shape of every test seam: a guard that puts a replacement in a
// setting's place for as long as it lives, then puts back what it found.
// Guards may nest; each brings back the setting as it was before it.
#pragma once

#include <utility>

template <typename Value>
class ScopedReplacement {
public:
    ScopedReplacement(Value &setting, Value replacement)
        : setting_(setting), previous_(std::exchange(setting, std::move(replacement)))
    {
    }
    ~ScopedReplacement() { setting_ = std::move(previous_); }

    ScopedReplacement(const ScopedReplacement &) = delete;
    ScopedReplacement &operator=(const ScopedReplacement &) = delete;

private:
    Value &setting_;
    Value previous_;
};

#include "choices/choices.h"

namespace choices {

bool takesEffectAtStart(Choice choice)
{
    switch (choice) {
    case Choice::Mute:
    case Choice::Rhythm:
    case Choice::LastFile:
        return false;
    default:
        return true;
    }
}

} // namespace choices

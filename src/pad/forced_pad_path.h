// The start-up step of every program that makes pads: the generator path
// that kForcedPadPathVariable forces, read where the program starts rather
// than inside the generator, which takes the choice through UsePadPath.
#ifndef MKPAD_PAD_FORCED_PAD_PATH_H_
#define MKPAD_PAD_FORCED_PAD_PATH_H_

namespace mkpad {

// Makes the path the variable names (the fastest when it is unset or empty)
// the process's ChosenPadPath. False when the value is refused: the refusal
// is then on standard error, and the program must end at once with its
// failure code (mkpad 1, padcheck its usage-error code 2), before it touches
// the console or any file, so that a run that asked for a path never quietly
// runs another one.
bool UsePadPathFromEnvironment();

}  // namespace mkpad

#endif  // MKPAD_PAD_FORCED_PAD_PATH_H_

#pragma once

#include "kit/LabelNode.h"

class ZibScene;

// Takes over a word Critter::floatText made: it rises and fades in the scenery's steps of the scene
// clock instead of smoothly, and is ambient, so a resting overlay draws it without waking.
void floatInSteps(ZibScene& scene, const kit::LabelNode::Ptr& label);

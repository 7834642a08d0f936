#include "devices/model_line.h"

namespace voltrace::devices {

namespace {

circuit::LineArguments ModelArguments(const circuit::LineArguments& arguments) {
  circuit::LineArguments model;
  model.name = arguments.name;
  model.kind = arguments.kind;
  model.modelText = arguments.modelText;
  model.comment = arguments.comment;
  return model;
}

}  // namespace

ModelLine::ModelLine(const circuit::LineArguments& arguments) : Component(ModelArguments(arguments)) {}

}  // namespace voltrace::devices

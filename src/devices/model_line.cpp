#include "devices/model_line.h"

#include "devices/model_parameters.h"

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

std::optional<circuit::LineProblem> CheckModelLine(const circuit::LineArguments& arguments) {
  if (!arguments.kind || !arguments.modelText) return std::nullopt;
  return DiagnoseModelText(*arguments.kind, *arguments.modelText);
}

}  // namespace voltrace::devices

/*
 * Runs the invoker on the words and turns its `Result` into an `Either`, calling the renderer only
 * when construction fails.
 */
#include "argparse/parser_for_class.h"

#include "argparse/invoker.h"
#include "argparse/renderer.h"

namespace clivo {

Either<std::string, std::any> ParserForClass::constructEither(const Words& args,
                                                              const ParseSettings& s) const {
  Result<std::any> result =
      Invoker::construct(*this, args, s.allowPositional, s.allowRepeats, s.nameMapper);
  if (result.isSuccess()) return Either<std::string, std::any>::right(std::move(result).value());
  // Uses the name mapper that parsing used, so messages and matching agree on option names.
  return Either<std::string, std::any>::left(Renderer::renderResult(
      main_, result.failure(), s.helpWidth, s.printHelpOnError, s.docsOnSeparateLine, s.customName,
      s.customDescription, s.sorted, s.nameMapper));
}

}  // namespace clivo

#include "mcp/tools/mcp_tool.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "services/platform/worker_pool.h"

namespace vp::mcp {

void callToolAsync(const McpTool& tool, Json arguments, QObject* receiver,
                   std::function<void(ToolResult)> done) {
  QPointer<QObject> target(receiver);
  workerPool().start([handler = tool.handler, arguments = std::move(arguments), target,
                      done = std::move(done)]() mutable {
    ToolResult result = handler(arguments);
    QObject* to = target.data();
    if (!to) return;
    QMetaObject::invokeMethod(
        to, [target, done = std::move(done), result = std::move(result)]() mutable {
          if (target) done(std::move(result));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace vp::mcp

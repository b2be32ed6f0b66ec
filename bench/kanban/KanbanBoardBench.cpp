// Opening and reloading a 200-card board (5 columns of 40 cards) through the
// board controller, secret against the same board in plain text. The secret
// board is opened as the application opens it: locked, then unlocked with
// the password, which derives one key per document (120,000 PBKDF2 rounds
// each), spread over all cores. The reload follows an outside change of one
// card, sealed again under its own header as another device would, and finds
// every other key kept from the load.
#include "KanbanBenchBoard.h"
#include "kanban/KanbanBoardController.h"
#include "kanban/KanbanBoardStore.h"
#include "platform/core/UserDefaults.h"
#include "secret/BiometricContext.h"
#include "storage/FileModel.h"
#include "support/BenchSummary.h"
#include "support/BenchTimer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

using namespace quillmar;

constexpr int columns = 5;
constexpr int cardsPerColumn = 40;
const QString password = QStringLiteral("benchmark password");

// A machine without a fingerprint reader, so that no step waits for one.
class NoBiometrics : public BiometricContext {
public:
    std::expected<void, BiometricError> canEvaluate() override {
        return std::unexpected(BiometricError::Code::biometryNotAvailable);
    }
    void evaluate(const QString&, Reply reply) override {
        reply(false, BiometricError::Code::biometryNotAvailable);
    }
    void invalidate() override {}
};

SecretContentService secretService(const QTemporaryDir& folder) {
    return SecretContentService(SecretPasswordMemory(
        std::make_shared<UserDefaults>(folder.filePath(QStringLiteral("defaults.json"))),
        [] { return std::make_unique<NoBiometrics>(); }));
}

KanbanBoardController::Environment environment(const SecretContentService& secrets) {
    KanbanBoardController::Environment environment;
    environment.secrets = secrets;
    return environment;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const SecretContentService secrets = secretService(folder);
    const KanbanBoardStore store(secrets);
    const QUrl plain = bench::makeBenchBoard(store, folder.filePath(QStringLiteral("Plain.kanban")),
                                             columns, cardsPerColumn);
    const QUrl secret = bench::makeBenchBoard(
        store, folder.filePath(QStringLiteral("Secret.kanban")), columns, cardsPerColumn);
    store.enableSecretContent(secret, password).value();
    const QString changedCard =
        secret.toLocalFile() + QStringLiteral("/boards/COLUMN-2/CARD-2-7.json");
    const QString changedPlainCard =
        plain.toLocalFile() + QStringLiteral("/boards/COLUMN-2/CARD-2-7.json");

    const double plainLoad = bench::bestMilliseconds(5, [&] {
        KanbanBoardController controller(environment(secrets));
        controller.open(FileModel::create(plain), std::nullopt);
    });
    const double secretLoad = bench::bestMilliseconds(3, [&] {
        KanbanBoardController controller(environment(secrets));
        controller.open(FileModel::create(secret), std::nullopt);
        controller.unlock(password);
    });

    KanbanBoardController plainController(environment(secrets));
    plainController.open(FileModel::create(plain), std::nullopt);
    KanbanBoardController secretController(environment(secrets));
    secretController.open(FileModel::create(secret), std::nullopt);
    secretController.unlock(password);
    int round = 0;
    // The outside write comes first and is not timed; the reload is.
    const auto reloadAfterOutsideChange = [&](KanbanBoardController& controller,
                                              const QString& card) {
        double best = std::numeric_limits<double>::infinity();
        for (int rounds = 0; rounds < 10; ++rounds) {
            const QString text = QStringLiteral("{\"body\": \"edited outside, round %1\"}");
            secrets.writeContent(text.arg(++round), card, password).value();
            best =
                std::min(best, bench::bestMilliseconds(1, [&] { controller.reloadBoard(false); }));
        }
        return best;
    };
    const double plainReload = reloadAfterOutsideChange(plainController, changedPlainCard);
    const double secretReload = reloadAfterOutsideChange(secretController, changedCard);
    const bool loaded = secretController.board().containers.size() == columns &&
                        secretController.board().containers[2].cards[7].body ==
                            QStringLiteral("edited outside, round %1").arg(round);
    if (!loaded) {
        std::fprintf(stderr, "the secret board did not reload the outside change\n");
        return 1;
    }

    bench::printCompareLine("secret-board-load", secretLoad, "plain", plainLoad);
    bench::printCompareLine("secret-board-reload", secretReload, "plain", plainReload);
    return 0;
}

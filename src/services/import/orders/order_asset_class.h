#pragma once
// What an orders file holds, and how its orders are paired. The asset class picks the
// contract multiplier of P&L computations; computations compare positions, so the
// declaration order is part of the contract.
namespace vp {

enum class OrderAssetClass { stocksForexCrypto, futures, options, mixed };

enum class OrderPairingStrategy { position };

}  // namespace vp

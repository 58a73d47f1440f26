# 用户指南的 Python 参数扫描算例（docs/guide/python.md）：和 sweep 命令同一张网格、同样的结果。
# 在仓库根目录运行：PYTHONPATH=build/python /usr/bin/python3 docs/guide/examples/sweep_recipe.py
import veltrum

market = veltrum.Market.generate()
table = veltrum.sweep("docs/guide/examples/sweep.json", market)  # 用上所有 CPU 核

columns = ["run_id", "positionCount", "switchPeriod", "return", "sharpe", "max_drawdown"]
print(table[columns].head(3).to_string(index=False))

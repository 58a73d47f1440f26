# 用户指南的 Python 算例（docs/guide/python.md）：生成样本行情，跑 value.json，看结果。
# 在仓库根目录运行：PYTHONPATH=build/python /usr/bin/python3 docs/guide/examples/recipe.py
import veltrum

market = veltrum.Market.generate()  # 和 veltrum-terminal generate 一样的样本行情，只在内存里
result = veltrum.backtest("docs/guide/examples/value.json", market)

print(result.summary())
print(result.funds.head(3).reset_index().to_string(index=False))

# 每年最后一个交易日的指数（result.index 以日期为索引）
index = result.index
print(index.groupby(index.index.year)["value"].last().round(2).to_string())

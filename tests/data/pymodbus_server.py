#!/usr/bin/python3
"""A Modbus TCP server from pymodbus, for the tests: every holding register 0..65535 of
unit 1 holds its own address's low byte times 3 until written; writes are kept.

    pymodbus_server.py PORT

prints "ready" once it listens on 127.0.0.1:PORT and ends with its standard input.
"""
import asyncio
import sys
import threading
import os

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartAsyncTcpServer


def main():
    port = int(sys.argv[1])
    # pymodbus numbers a block from 1 less than the address asked (zero_mode off).
    block = ModbusSequentialDataBlock(0, [(a & 0xFF) * 3 for a in range(65536)] + [0])
    store = ModbusSlaveContext(hr=block, zero_mode=True)
    context = ModbusServerContext(slaves={1: store}, single=False)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()

    async def serve():
        loop = asyncio.get_running_loop()
        loop.call_later(0.2, lambda: (print("ready", flush=True)))
        await StartAsyncTcpServer(context=context, address=("127.0.0.1", port))

    asyncio.run(serve())


if __name__ == "__main__":
    main()
